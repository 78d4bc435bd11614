// The user's text values read from the real HKEY_CURRENT_USER, under a key of the test's
// own that is removed afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/registry.h"
#include "tests/support/gbk_assert.h"

namespace tv {
namespace {

// Each test gets its own key under HKEY_CURRENT_USER, named after the process id so that two runs
// at once never share values; SetUp fills it and TearDown removes it.
class RegistryWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = L"Software\\TerravaneTest" + std::to_wstring(GetCurrentProcessId());
    keyGbk_ = "Software\\TerravaneTest" + std::to_string(GetCurrentProcessId());
    // Creating the subkey also creates key_ when it is absent, so this one call builds both levels
    // and the open below can succeed.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (key_ + L"\\Sub").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &sub_, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_ALL_ACCESS, &handle_),
              ERROR_SUCCESS);
    SetText(handle_, L"QQlogin", REG_SZ, L"C:\\Games\\LOL\\TCLS\\Client.exe");
    SetText(handle_, L"Chinese", REG_SZ, L"D:\\\u82f1\u96c4\u8054\u76df\\TCLS\\Client.exe");
    SetText(handle_, L"Expand", REG_EXPAND_SZ, L"%TV_REG_ROOT%\\TCLS\\Client.exe");
    SetText(handle_, L"NotGbk", REG_SZ, L"\U0001F600");
    SetText(handle_, L"", REG_SZ, L"default text");
    SetText(sub_, L"Only", REG_SZ, L"in the subkey");
    const DWORD number = 1;
    // A DWORD value, so that a row can check that a value of a non-text type reads as empty.
    RegSetValueExW(handle_, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
    // The "Expand" value stores the variable unexpanded, and its row expects "E:\game" in the text
    // that is read.
    SetEnvironmentVariableW(L"TV_REG_ROOT", L"E:\\game");
  }
  // TearDown runs even after an ASSERT in SetUp has failed, so each handle is checked before it is
  // closed; both are closed before the key is deleted.
  void TearDown() override {
    if (handle_) RegCloseKey(handle_);
    if (sub_) RegCloseKey(sub_);
    // RegDeleteTreeW removes the values and the subkey, and RegDeleteKeyW then removes the emptied
    // key itself.
    RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
    // A null value removes the variable from the process environment.
    SetEnvironmentVariableW(L"TV_REG_ROOT", nullptr);
  }
  // The byte count includes the terminating zero: "default text" has 12 characters and is stored
  // as (12 + 1) * 2 = 26 bytes.
  static void SetText(HKEY at, const wchar_t* name, DWORD type, const std::wstring& text) {
    ASSERT_EQ(RegSetValueExW(at, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }

  std::wstring key_;
  // The same key path as narrow text, the form ReadUserText takes; it is pure ASCII, so its GBK
  // and wide spellings name the same key.
  std::string keyGbk_;
  HKEY handle_ = nullptr, sub_ = nullptr;
};

TEST_F(RegistryWin32Test, ReadsTheUsersTextValues) {
  struct Row {
    std::string key;
    const char* value;
    const char* expected;
  } rows[] = {
      {keyGbk_, "QQlogin", "C:\\Games\\LOL\\TCLS\\Client.exe"},
      {keyGbk_, "qqlogin", "C:\\Games\\LOL\\TCLS\\Client.exe"},
      {"\\" + keyGbk_ + "\\", "QQlogin", "C:\\Games\\LOL\\TCLS\\Client.exe"},
      {keyGbk_, "Chinese", "D:\\英雄联盟\\TCLS\\Client.exe"},
      {keyGbk_, "Expand", "E:\\game\\TCLS\\Client.exe"},
      {keyGbk_, "", "default text"},
      {keyGbk_ + "\\Sub", "Only", "in the subkey"},
      // everything else reads as empty
      {keyGbk_, "Number", ""},
      {keyGbk_, "NotGbk", ""},
      {keyGbk_, "Missing", ""},
      {keyGbk_, "Only", ""},
      {keyGbk_ + "\\Missing", "QQlogin", ""},
  };
  for (const Row& row : rows) {
    // Names the failing row in the output, since several rows expect the same text.
    SCOPED_TRACE(row.key + " / " + row.value);
    EXPECT_GBK_EQ(registry::ReadUserText(row.key, row.value), row.expected);
  }
  // With one argument, the part after the last backslash is taken as the value name: this reads
  // "Chinese" under keyGbk_, and a text with no backslash reads as empty.
  EXPECT_GBK_EQ(registry::ReadUserText(keyGbk_ + "\\Chinese"), "D:\\英雄联盟\\TCLS\\Client.exe");
  EXPECT_EQ(registry::ReadUserText("NoSeparator"), "");
}

}  // namespace
}  // namespace tv
