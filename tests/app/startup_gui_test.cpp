// Start-up on the real windows: the creation steps with and without a registry value,
// the skin on both windows, the forum page handed to xdg-open, and the game-directory
// chooser's outcomes.
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/picture_box.h"
#include "app/program.h"
#include "app/skin.h"
#include "app/startup.h"
#include "maps/map_catalogue.h"
#include "platform/codepage.h"
#include "state/app_state.h"
#include "state/windows.h"
#include "tests/app/wx_test_support.h"
#include "tests/support/gbk_assert.h"

namespace tv {
namespace {

// Each test loads the main window through app::LoadMainWindow. WriteGameKey first puts a launcher
// value into the Wine registry file that start-up reads.
class StartupTest : public test::WxTest {
 protected:
  // The value is written the way a registry file stores it, with each backslash doubled; the
  // expectations read each pair back as one backslash.
  void WriteGameKey(const std::string& value) {
    WriteFile("wine/user.reg",
              "WINE REGISTRY Version 2\n\n[Software\\\\Tencent\\\\LOL] 1700000000\n\"QQlogin\"=\"" +
                  value + "\"\n");
  }
  wxFrame* Load() {
    return app::LoadMainWindow(*ui, [] { ADD_FAILURE() << "the main window was closed"; });
  }
  std::string Caption(const std::string& control) {
    return app::FromWx(static_cast<wxControl*>(ui->Control(kMainWindow, control))->GetLabelText());
  }
  std::string Pane1() {
    return app::FromWx(
        static_cast<wxStatusBar*>(ui->Control(kMainWindow, "状态条1"))->GetStatusText(1));
  }
};

// Without the value the user gets one box, the path field and GameDir stay empty, and the default
// map is shown with its picture.
TEST_F(StartupTest, WithoutARegistryValueTheUserIsToldAndTheDefaultMapShown) {
  wxFrame* main = Load();
  ASSERT_EQ(answerer->boxes().size(), 1u);
  EXPECT_GBK_EQ(answerer->boxes()[0].text,
                "游戏都没有修改个屁！,如果你有的话，那就手动选择目录吧！ 俺木木可找不到呢！");
  EXPECT_GBK_EQ(answerer->boxes()[0].title, "信息：");
  EXPECT_GBK_EQ(Pane1(), "");
  EXPECT_GBK_EQ(ui->GetText(kMainWindow, "编辑框1"), "");
  EXPECT_EQ(App().GameDir, "");

  EXPECT_GBK_EQ(Caption("标签6"), "官方地图");
  EXPECT_GBK_EQ(Caption("标签5"), "LOL官方");
  EXPECT_GBK_EQ(Caption("标签8"), "- 未备份 -");
  EXPECT_GBK_EQ(Caption("按钮11"), "一键备份");
  EXPECT_TRUE(static_cast<app::PictureBox*>(ui->Control(kMainWindow, "图片框1"))->HasPicture());
  // Every map button is disabled, while the default-map button 按钮9 is left enabled.
  for (const auto& button : MapButtons())
    EXPECT_FALSE(ui->Control(kMainWindow, button)->IsEnabled());
  EXPECT_TRUE(ui->Control(kMainWindow, "按钮9")->IsEnabled());

  EXPECT_TRUE(main->IsShown());
  ASSERT_NE(ui->Window(kDownloadWindow), nullptr);
  EXPECT_FALSE(ui->Window(kDownloadWindow)->IsShown());
  const app::Theme* skin = app::BuiltInTheme(app::kSkinNumber);
  EXPECT_EQ(main->GetBackgroundColour(), skin->background);
  EXPECT_EQ(ui->Window(kDownloadWindow)->GetBackgroundColour(), skin->background);
  // Neither call changes the attached theme, which stays the built-in theme of kSkinNumber. Theme
  // 1 having another background shows that the colour checks above can tell themes apart.
  app::AttachSkin(0);  // no such skin: the attached one stays
  app::AttachSkin(34);
  EXPECT_EQ(app::AttachedTheme(), skin);
  EXPECT_NE(app::BuiltInTheme(1)->background, skin->background);

  // Waits until opened.txt holds exactly the forum URL and one newline, meaning the page was
  // opened once. On failure the file's content is printed.
  ASSERT_TRUE(PumpUntil([&] { return ReadFile("opened.txt") == app::ForumPageUrl() + "\n"; }))
      << ReadFile("opened.txt");
}

TEST_F(StartupTest, ARegistryValueIsShownAndBecomesTheGameDirectory) {
  // The \x escapes are the registry file's way of writing characters outside ASCII; the loaded
  // GameDir holds them as GBK text.
  WriteGameKey("C:\\\\Games\\\\\\x82f1\\x96c4\\x8054\\x76df\\\\TCLS\\\\Client.exe");
  Load();
  EXPECT_TRUE(answerer->boxes().empty());
  EXPECT_GBK_EQ(Pane1(), "C:\\Games\\英雄联盟\\TCLS\\Client.exe");
  EXPECT_GBK_EQ(ui->GetText(kMainWindow, "编辑框1"), "C:\\Games\\英雄联盟\\TCLS\\Client.exe");
  EXPECT_GBK_EQ(App().GameDir, "C:\\Games\\英雄联盟\\TCLS\\Client.exe");
}

// The folder browser's tree names its places in the toolkit's own words.
TEST_F(StartupTest, TheToolkitsOwnTextsAreInTheUsersLanguage) {
  // Skipped unless the zh_CN locale is active, since the translations depend on it.
  if (!wxString(std::setlocale(LC_MESSAGES, nullptr)).StartsWith("zh_CN"))
    GTEST_SKIP() << "the zh_CN.UTF-8 locale is missing (scripts/install-deps makes it)";
  EXPECT_GBK_EQ(app::FromWx(wxGetTranslation("Home directory")), "主目录");
  EXPECT_GBK_EQ(app::FromWx(wxGetTranslation("Desktop")), "桌面");
}

TEST_F(StartupTest, TheFolderBrowserOpensAtTheGameFolderWhenKnownElseAtHome) {
  WriteFile(u8"英雄联盟/TCLS/Client.exe", "MZ");
  Load();
  // The first click comes before any game folder is known, and the second after GameDir names a
  // real launcher. The browser then opens at the folder holding TCLS, compared after
  // canonicalising the path.
  Click(kMainWindow, "按钮_选择路径");  // no game folder known: home
  App().GameDir = codepage::Utf8ToGbkText((dir() / u8"英雄联盟/TCLS/Client.exe").string());
  Click(kMainWindow, "按钮_选择路径");

  ASSERT_EQ(answerer->foldersShown().size(), 2u);
  EXPECT_EQ(answerer->foldersShown()[0], wxGetHomeDir().utf8_string());
  EXPECT_EQ(std::filesystem::path(answerer->foldersShown()[1]),
            std::filesystem::weakly_canonical(dir() / u8"英雄联盟"));
}

TEST_F(StartupTest, ChoosingAFolderWithTheLauncherSetsTheGameDirectory) {
  WriteGameKey("C:\\\\before\\\\TCLS\\\\Client.exe");
  WriteFile(u8"英雄联盟/TCLS/Client.exe", "MZ");
  Load();
  // The chosen folder holds TCLS/Client.exe, so the choice is accepted with no box, and the
  // chooser is disabled afterwards.
  answerer->ChooseFolder((dir() / u8"英雄联盟").string());
  Click(kMainWindow, "按钮_选择路径");

  const std::string folder = codepage::Utf8ToGbkText((dir() / u8"英雄联盟").string());
  EXPECT_EQ(answerer->foldersAsked(), 1);
  EXPECT_TRUE(answerer->boxes().empty());
  // Shown in the folder's own style; kept as the launcher path the program uses.
  EXPECT_GBK_EQ(ui->GetText(kMainWindow, "编辑框1"), folder + "/TCLS/Client.exe");
  EXPECT_GBK_EQ(App().GameDir, folder + "\\TCLS\\Client.exe");
  EXPECT_FALSE(ui->Control(kMainWindow, "按钮_选择路径")->IsEnabled());
}

// A folder without TCLS/Client.exe and a cancelled chooser end the same way: one warning box, an
// empty path field, the earlier GameDir kept, and the chooser still enabled.
TEST_F(StartupTest, AWrongOrCancelledChoiceClearsTheFieldAndKeepsTheGameDirectory) {
  WriteGameKey("C:\\\\before\\\\TCLS\\\\Client.exe");
  WriteFile("elsewhere/Client.exe", "MZ");
  Load();
  for (const std::string& folder : {(dir() / "elsewhere").string(), std::string()}) {
    SCOPED_TRACE(folder);
    size_t boxesBefore = answerer->boxes().size();
    if (folder.empty()) {
      answerer->CancelFolder();
    } else {
      answerer->ChooseFolder(folder);
    }
    Click(kMainWindow, "按钮_选择路径");
    ASSERT_EQ(answerer->boxes().size(), boxesBefore + 1);
    EXPECT_GBK_EQ(answerer->boxes().back().text,
                  "哥们儿，路径选错了，俺们这个是英雄联盟也就是LOL 不是其他东西！重新选OK？");
    EXPECT_GBK_EQ(answerer->boxes().back().title, "哥们儿提示：");
    EXPECT_GBK_EQ(ui->GetText(kMainWindow, "编辑框1"), "");
    EXPECT_GBK_EQ(App().GameDir, "C:\\before\\TCLS\\Client.exe");
    EXPECT_TRUE(ui->Control(kMainWindow, "按钮_选择路径")->IsEnabled());
  }
}

}  // namespace
}  // namespace tv
