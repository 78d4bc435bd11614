// The creation steps' order under the headless UI: skin first, then the forum page before
// the registry is read, the game directory, the default map, and the download window last.
// Also the addresses the program fetches from, and the paths it shows.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "maps/archive_progress.h"
#include "maps/map_catalogue.h"
#include "platform/files.h"
#include "state/app_state.h"
#include "state/windows.h"
#include "tests/app/wx_test_support.h"
#include "tests/support/gbk_assert.h"
#include "tests/support/headless_ui.h"

namespace tv {
namespace {

class CreationStepsTest : public test::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    App() = AppState{};
    App().ButtonMode = ButtonMode::Install;
  }
  // Runs the steps, noting the two hooks in the UI's log.
  std::vector<std::string> Run() {
    app::RunCreationSteps({[this](int number) { skins.push_back(number); },
                           [this] { ui.SetCaption("hook", "", "download window loaded"); }});
    return ui.log();
  }
  long At(const std::vector<std::string>& log, const std::string& prefix) {
    auto it = std::find_if(log.begin(), log.end(),
                           [&](const std::string& line) { return line.starts_with(prefix); });
    return it == log.end() ? -1 : it - log.begin();
  }

  test::ScopedEnv prefix{"WINEPREFIX",
                         (std::filesystem::temp_directory_path() / "terravane-no-prefix").string()};
  test::HeadlessUi ui;
  std::vector<int> skins;
};

TEST_F(CreationStepsTest, RunInOrderWithTheForumPageBeforeTheRegistry) {
  auto log = Run();
  EXPECT_EQ(skins, std::vector<int>{19});
  ASSERT_EQ(ui.openedPages(), std::vector<std::string>{app::ForumPageUrl()});
  EXPECT_TRUE(app::ForumPageUrl().starts_with("http://"));
  EXPECT_TRUE(app::ForumPageUrl().ends_with("/forum.php?mod=viewthread&tid=1315&extra=page%3D1"));
  long page = At(log, "OpenWebPage"), box = At(log, "MessageBox"),
       edit = At(log, "SetText MainWindow 编辑框1");
  long map = At(log, "SetCaption MainWindow 标签6"), hook = At(log, "SetCaption hook");
  EXPECT_GE(page, 0);
  EXPECT_LT(page, box);
  EXPECT_LT(box, edit);
  EXPECT_LT(edit, map);
  EXPECT_LT(map, hook);
  EXPECT_EQ(hook, static_cast<long>(log.size()) - 1);
  EXPECT_EQ(App().ButtonMode, ButtonMode::Backup);
}

TEST_F(CreationStepsTest, APackFolderThatCannotBeMadeIsToldAtStart) {
  WriteFile("blocker", "a file where the program's folder should be");
  const struct {
    const char* name;
    std::string folder;
  } cases[] = {
      {"blocked", GbkPath("blocker")},
      // What a folder named in characters GBK cannot hold looks like.
      {"no GBK name", GbkPath("?")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::HeadlessUi ui;
    files::SetExecutableFolderForTests(c.folder);
    app::RunCreationSteps({[](int) {}, [] {}});
    files::SetExecutableFolderForTests("");
    ASSERT_GE(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].text.starts_with("无法创建地图包文件夹：\r\n" + c.folder))
        << test::Readable(ui.messages()[0].text);
  }
  EXPECT_FALSE(std::filesystem::exists(dir() / "?"));
}

TEST(ServerAddressTest, TakenFromTheEnvironmentWhenSetElseBuiltIn) {
  const std::string builtInPage = app::ForumPageUrl(), builtInPack = PackServerUrl("/p.zip");
  {
    test::ScopedEnv site("TERRAVANE_SITE", "10.1.2.3:81");
    test::ScopedEnv packs("TERRAVANE_PACK_SERVER", "[::1]:8080");
    EXPECT_TRUE(app::ForumPageUrl().starts_with("http://10.1.2.3:81/forum.php?"));
    EXPECT_EQ(PackServerUrl("/p.zip"), "http://[::1]:8080/p.zip");
  }
  test::ScopedEnv emptySite("TERRAVANE_SITE", "");
  EXPECT_EQ(app::ForumPageUrl(), builtInPage);
  EXPECT_EQ(PackServerUrl("/p.zip"), builtInPack);
}

TEST(ShownPathTest, OneSeparatorStylePerPath) {
  const struct {
    std::string path, shown;
  } cases[] = {
      {"/home/a/bin\\地图包\\Vunk界面\\wzCAFG.ZIP", "/home/a/bin/地图包/Vunk界面/wzCAFG.ZIP"},
      {"C:\\Program Files\\腾讯游戏\\Game", "C:\\Program Files\\腾讯游戏\\Game"},
      // 0x5C as the trail byte of a GBK character stays.
      {"/g\\\x95\\\\a", "/g/\x95\\/a"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_GBK_EQ(ShownPath(c.path), c.shown);
}

}  // namespace
}  // namespace tv
