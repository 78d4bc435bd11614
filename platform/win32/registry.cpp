// HKEY_CURRENT_USER from the real registry. Reading a text hive file stays available
// (a Wine prefix's user.reg can be inspected from Windows too), so the portable hive
// reader is compiled in here under other names, and the user's own values come from
// RegGetValueW.
#define UserHivePath WineHivePath
#define ReadUserText ReadWineHiveText
#include "platform/registry.cpp"
#undef UserHivePath
#undef ReadUserText

#include <vector>

#include "platform/win32/wide.h"

namespace tv::registry {
namespace {

std::string ReadKey(const std::wstring& key, const std::wstring& value) {
  // A REG_EXPAND_SZ value comes back with its %VARIABLES% expanded, as a REG_SZ: asking
  // for RRF_RT_REG_EXPAND_SZ too is refused unless expansion is turned off.
  const DWORD flags = RRF_RT_REG_SZ;
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.empty() ? nullptr : value.c_str(), flags,
                   nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    return {};
  std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1);
  bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.empty() ? nullptr : value.c_str(), flags,
                   nullptr, data.data(), &bytes) != ERROR_SUCCESS)
    return {};
  bool ok = false;
  std::string gbk = win32::FromWide(data.data(), &ok);
  return ok ? gbk : std::string();
}

std::wstring WithoutOuterBackslashes(std::wstring text) {
  while (!text.empty() && text.front() == L'\\') text.erase(0, 1);
  while (!text.empty() && text.back() == L'\\') text.pop_back();
  return text;
}

}  // namespace

// Windows keeps no hive of ours to point at: the user's values live in the registry.
std::filesystem::path UserHivePath() { return WineHivePath(); }

std::string ReadUserText(const std::string& keyPath, const std::string& valueName) {
  std::wstring key, value;
  if (!win32::ToWide(keyPath, key) || !win32::ToWide(valueName, value)) return {};
  return ReadKey(WithoutOuterBackslashes(key), value);
}

std::string ReadUserText(const std::string& keyAndValuePath) {
  // Split in UTF-16: a GBK trail byte can equal "\\".
  std::wstring path;
  if (!win32::ToWide(keyAndValuePath, path)) return {};
  size_t last = path.rfind(L'\\');
  if (last == std::wstring::npos) return {};
  return ReadKey(WithoutOuterBackslashes(path.substr(0, last)), path.substr(last + 1));
}

}  // namespace tv::registry
