// Opening a web page with ShellExecuteW: the URL goes to the user's default browser as
// one argument, never through a command interpreter.
#include "platform/shell.h"

#include "platform/win32/wide.h"
// After <windows.h>, which wide.h includes.
#include <shellapi.h>  // NOLINT

namespace tv::shell {

bool OpenWebPage(const std::string& url) {
  if (url.empty() || url.front() == '-') return false;
  std::wstring wide;
  if (!win32::ToWide(url, wide)) return false;
  // Values above 32 mean success.
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace tv::shell
