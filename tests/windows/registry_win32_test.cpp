// HKEY_CURRENT_USER text values read from the real registry, as the desktop program finds
// the game: plain and expandable texts, Chinese paths, and the values that read as empty.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/registry.h"
#include "tests/support/gbk_assert.h"

namespace tv {
namespace {

// A key of its own, removed before and after, so the user's values are never touched.
constexpr wchar_t kKey[] = L"Software\\TerravaneTest\\LOL";

class RegistryWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TerravaneTest");
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TerravaneTest");
  }
  void SetText(const wchar_t* name, DWORD type, const std::wstring& text) {
    ASSERT_EQ(RegSetValueExW(key_, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  HKEY key_ = nullptr;
};

TEST_F(RegistryWin32Test, TextValuesReadAsGbkAndOthersAsEmpty) {
  _wputenv_s(L"TV_REG_ROOT", L"D:\\游戏");
  SetText(L"QQlogin", REG_SZ, L"C:\\Program Files\\腾讯游戏\\英雄联盟\\TCLS\\Client.exe");
  SetText(L"Expand", REG_EXPAND_SZ, L"%TV_REG_ROOT%\\英雄联盟\\TCLS\\Client.exe");
  SetText(L"NotGbk", REG_SZ, L"C:\\\U0001F600\\TCLS\\Client.exe");
  const DWORD number = 1;
  ASSERT_EQ(RegSetValueExW(key_, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                           sizeof number),
            ERROR_SUCCESS);
  struct Row {
    const char* path;
    const char* want;
  } rows[] = {
      {"Software\\TerravaneTest\\LOL\\QQlogin",
       "C:\\Program Files\\腾讯游戏\\英雄联盟\\TCLS\\Client.exe"},
      {"Software\\TerravaneTest\\LOL\\qqLOGIN",
       "C:\\Program Files\\腾讯游戏\\英雄联盟\\TCLS\\Client.exe"},
      {"Software\\TerravaneTest\\LOL\\Expand", "D:\\游戏\\英雄联盟\\TCLS\\Client.exe"},
      {"Software\\TerravaneTest\\LOL\\NotGbk", ""},
      {"Software\\TerravaneTest\\LOL\\Number", ""},
      {"Software\\TerravaneTest\\LOL\\Missing", ""},
      {"Software\\TerravaneTest\\None\\QQlogin", ""},
  };
  for (const auto& [path, want] : rows) {
    EXPECT_GBK_EQ(registry::ReadUserText(path), want) << path;
  }
  EXPECT_GBK_EQ(registry::ReadUserText("Software\\TerravaneTest\\LOL", "QQlogin"),
                "C:\\Program Files\\腾讯游戏\\英雄联盟\\TCLS\\Client.exe");
}

}  // namespace
}  // namespace tv
