// Start-up and the interface-pack list on the real Win32 windows: the creation steps with
// and without the game's registry value (the real registry), the skin, the forum page,
// the pack folder; the list acting on every choice, also of the item it shows already,
// as the control reports it; and screenshots of both windows for a look.
#include <algorithm>
#include <filesystem>

#include "app/startup.h"
#include "app/win32/picture_box.h"
#include "app/win32/program.h"
#include "app/win32/skin.h"
#include "maps/map_catalogue.h"
#include "platform/registry.h"
#include "state/app_state.h"
#include "state/windows.h"
#include "tests/app/win32/test_support.h"
#include "tests/support/gbk_assert.h"

namespace tv {
namespace {

class Win32StartupTest : public test::Win32Test {
 protected:
  HWND Load() {
    return app::LoadMainWindow(*ui, [] { ADD_FAILURE() << "the main window was closed"; });
  }
  HWND Main(const std::string& control) { return ui->Control(kMainWindow, control); }
  std::string Caption(const std::string& control) { return test::TextOf(Main(control)); }
};

TEST_F(Win32StartupTest, TheRegistryValueNamesTheGameAndTheDefaultMapIsShown) {
  const std::string game = GbkPath("LOL\\TCLS\\Client.exe");
  SetGameKey(game);
  ASSERT_GBK_EQ(registry::ReadUserText("Software\\Tencent\\LOL\\QQlogin"), game);
  HWND main = Load();
  ASSERT_NE(main, nullptr);
  Pump(200);

  EXPECT_TRUE(answerer->Boxes().empty()) << answerer->Describe();
  EXPECT_GBK_EQ(test::PaneText(Main("状态条1"), 1), game);
  EXPECT_GBK_EQ(test::PaneText(Main("状态条1"), 0), "提示信息：");
  EXPECT_EQ(App().GameDir, game);
  EXPECT_GBK_EQ(test::TextOf(Main("编辑框1")), game);

  EXPECT_GBK_EQ(Caption("标签6"), "官方地图");
  EXPECT_GBK_EQ(Caption("标签5"), "LOL官方");
  EXPECT_GBK_EQ(Caption("标签8"), "- 未备份 -");
  EXPECT_GBK_EQ(Caption("标签7"), "未知");
  EXPECT_GBK_EQ(Caption("按钮11"), "一键备份");
  EXPECT_TRUE(app::HasPicture(Main("图片框1")));
  for (const auto& button : MapButtons()) EXPECT_FALSE(IsWindowEnabled(Main(button)));
  EXPECT_TRUE(IsWindowEnabled(Main("按钮9")));
  EXPECT_FALSE(IsWindowVisible(Main("进度条1")));

  EXPECT_TRUE(IsWindowVisible(main));
  ASSERT_NE(ui->Window(kDownloadWindow), nullptr);
  EXPECT_FALSE(IsWindowVisible(ui->Window(kDownloadWindow)->hwnd));
  EXPECT_TRUE(std::filesystem::is_directory(dir() / std::u8string(u8"地图包")));
  EXPECT_EQ(opened, std::vector<std::string>{app::ForumPageUrl()});
  EXPECT_EQ(app::AttachedTheme(), app::ThemeColoursOf(app::kSkinNumber));

  // A look at both windows, as the user sees them.
  EXPECT_FALSE(test::SaveScreenshot(main, L"main-window").empty());
  // The program shows one window at a time.
  ui->SetVisible(kDownloadWindow, {}, true);
  ui->SetVisible(kMainWindow, {}, false);
  Pump(300);
  EXPECT_FALSE(test::SaveScreenshot(ui->Window(kDownloadWindow)->hwnd, L"download-window").empty());
}

TEST_F(Win32StartupTest, WithoutARegistryValueTheUserIsToldAndAskedForNothingElse) {
  Load();
  Pump(100);
  const auto boxes = answerer->Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_GBK_EQ(boxes[0].text,
                "游戏都没有修改个屁！,如果你有的话，那就手动选择目录吧！ 俺木木可找不到呢！");
  EXPECT_GBK_EQ(boxes[0].title, "信息：");
  EXPECT_GBK_EQ(test::PaneText(Main("状态条1"), 1), "");
  EXPECT_GBK_EQ(test::TextOf(Main("编辑框1")), "");
  EXPECT_EQ(App().GameDir, "");
  EXPECT_GBK_EQ(Caption("按钮11"), "一键备份");
}

TEST_F(Win32StartupTest, AMapButtonClickedShowsItsPack) {
  SetGameKey(GbkPath("LOL\\TCLS\\Client.exe"));
  WriteFile(std::u8string(u8"地图包/默认地图备份.zip"), "backup");
  Load();
  Pump(100);
  EXPECT_TRUE(IsWindowEnabled(Main("按钮6")));
  // The click as the button reports it.
  SendMessageW(Main("按钮6"), BM_CLICK, 0, 0);
  Pump(100);
  EXPECT_GBK_EQ(Caption("标签6"), "AREA63");
  EXPECT_GBK_EQ(Caption("标签8"), "- 未下载 -");
  EXPECT_GBK_EQ(Caption("按钮11"), "一键下载");
  EXPECT_EQ(App().SelectedMap.zipName, "\\AREA63.zip");
}

// The folder browser itself; what a chosen folder does is tested under the headless UI.
TEST_F(Win32StartupTest, TheChooserAsksWithItsPromptAndACancelIsAWrongFolder) {
  Load();
  Pump(100);
  ASSERT_EQ(answerer->Boxes().size(), 1u);  // no registry value
  SendMessageW(Main("按钮_选择路径"), BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return answerer->Boxes().size() == 2; })) << answerer->Describe();
  EXPECT_EQ(answerer->Browsers(), 1);
  const auto texts = answerer->BrowserTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "请选择英雄联盟的安装目录"), texts.end());
  EXPECT_GBK_EQ(answerer->Boxes()[1].title, "哥们儿提示：");
  EXPECT_EQ(App().GameDir, "");
  EXPECT_GBK_EQ(test::TextOf(Main("编辑框1")), "");
  EXPECT_TRUE(IsWindowEnabled(Main("按钮_选择路径")));
}

// The program started from a folder whose name GBK cannot hold (Thai) still makes its
// pack folder beside itself, reached through the folder's short name.
TEST_F(Win32StartupTest, ThePackFolderIsMadeBesideAProgramInAFolderGbkCannotName) {
  const std::filesystem::path folder = dir() / std::u8string(u8"ไทย");
  std::filesystem::create_directories(folder);
  std::wstring exe = L"Z:" + std::filesystem::path(TERRAVANE_EXE).wstring();
  for (auto& c : exe)
    if (c == L'/') c = L'\\';
  const std::filesystem::path copy = folder / "terravane.exe";
  ASSERT_TRUE(CopyFileW(exe.c_str(), copy.wstring().c_str(), FALSE));
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + copy.wstring() + L"\"";
  const bool started =
      CreateProcessW(copy.wstring().c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     folder.wstring().c_str(), &start, &process);
  ASSERT_TRUE(started);
  const std::filesystem::path packs = folder / std::u8string(u8"地图包");
  const bool made = PumpUntil([&] { return std::filesystem::is_directory(packs); }, 30000);
  // The program is ended first, so that it starts nothing more, then the forum page's
  // opener it started (Wine's waits for a browser that is not there and would keep the
  // test's output open).
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 10000);
  test::EndProcessAndChildren(process.dwProcessId);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_TRUE(made);
}

// "默认界面" asks what to do; answered Cancel, the mocking box follows. So each time the
// list acts, one box titled "备份还原操作" shows.
class Win32ListTest : public Win32StartupTest {
 protected:
  void SetUp() override {
    Win32StartupTest::SetUp();
    SetGameKey(GbkPath("LOL\\TCLS\\Client.exe"));
    Load();
    Pump(100);
    list = Main("组合框1");
  }
  size_t Asked() { return answerer->Count("备份还原操作"); }
  void Notify(int code) {
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), code),
                 reinterpret_cast<LPARAM>(list));
  }
  void AnswerCancel() {
    answerer->Answer(IDCANCEL);
    answerer->Answer(IDOK);
  }
  HWND list = nullptr;
};

TEST_F(Win32ListTest, ChoosingTheItemShownAlreadyActsAgain) {
  SendMessageW(list, CB_SETCURSEL, 0, 0);  // "默认界面" shown, nothing reported
  for (size_t time = 1; time <= 2; ++time) {
    AnswerCancel();
    // Chosen from the dropped list without a change: the control reports the end of
    // the choice, and no selection change.
    Notify(CBN_SELENDOK);
    Notify(CBN_CLOSEUP);
    ASSERT_TRUE(PumpUntil([&] { return Asked() == time && answerer->Count("鄙视你！") == time; }))
        << time << "\n"
        << answerer->Describe();
  }
  EXPECT_GBK_EQ(ui->GetText(kMainWindow, "组合框1"), "默认界面");
}

TEST_F(Win32ListTest, TheControlItselfReportsTheSameItemChosenFromItsList) {
  SendMessageW(list, CB_SETCURSEL, 0, 0);
  AnswerCancel();
  // The user opens the list and presses Enter on the item it shows.
  SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
  SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
  SendMessageW(list, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_TRUE(PumpUntil([&] { return Asked() == 1; }, 3000)) << answerer->Describe();
}

TEST_F(Win32ListTest, OneChoiceActsOnceHoweverTheControlReportsIt) {
  // A new item chosen with the mouse: selection change while dropped, close, end.
  SendMessageW(list, CB_SETCURSEL, 0, 0);
  AnswerCancel();
  Notify(CBN_DROPDOWN);
  Notify(CBN_SELCHANGE);
  Notify(CBN_CLOSEUP);
  Notify(CBN_SELENDOK);
  ASSERT_TRUE(PumpUntil([&] { return Asked() == 1; })) << answerer->Describe();
  Pump(200);
  EXPECT_EQ(Asked(), 1u);

  // An arrow key on the closed list: only the selection change. "Vunk界面" is not
  // downloaded, so the download window opens for it.
  SendMessageW(list, CB_SETCURSEL, 1, 0);
  Notify(CBN_SELCHANGE);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(ui->Window(kDownloadWindow)->hwnd) != 0; }));
  EXPECT_FALSE(IsWindowVisible(ui->Window(kMainWindow)->hwnd));
  EXPECT_EQ(App().SelectedMap.zipName, "\\Vunk界面.zip");
  EXPECT_EQ(Asked(), 1u);
}

}  // namespace
}  // namespace tv
