// Interface packs under the headless UI on a real game folder: the address table, the
// backup and restore of the client's interface archive, installing a downloaded pack,
// sending a missing one to the download window, and the prompt when the install fails.
#include "ui_packs/interface_packs.h"

#include <gtest/gtest.h>

#include "state/windows.h"
#include "tests/maps/game_fixture.h"
#include "tests/support/gbk_assert.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using ui::Answer;

// Every failed install shows this Yes/No/Cancel prompt, whatever the cause; it is compared as GBK.
const char* const kFailurePrompt =
    "您有可能没有设置游戏目录，请先设置游戏目录！\r\n如果您没有设置请点击【是】重新设置\r\n"
    "如果您以设置路径但依然报错，请点击【否】进入BUG举报\r\n取消操作，请点击【取消】";

class InterfacePacksTest : public test::GameSandbox {
 protected:
  // game() is the client's Game folder. A known interface archive is placed there so a later read
  // shows whether it was replaced.
  void SetUp() override {
    GameSandbox::SetUp();
    WriteFile("LOL/Game/wzCAFG.ZIP", "the client's own interface");
  }

  // A downloaded pack as the pack server holds it (Info-ZIP, GBK names): a folder named
  // like the pack holding wzCAFG.ZIP.
  void DownloadPack(const std::string& gbkName, const std::string& folderInside) {
    // packsrc is cleared first, so each call zips only the latest pack; folders are made through
    // the native form of the GBK names.
    const fs::path source = dir() / "packsrc" / NativeName(gbkName);
    fs::remove_all(dir() / "packsrc");
    fs::create_directories(source / NativeName(folderInside));
    std::ofstream(source / NativeName(folderInside) / "wzCAFG.ZIP") << "the pack's interface";
    ZipFolder(source, Pack(gbkName + ".zip"));
  }

  std::string ClientFile() const { return ReadFile("LOL/Game/wzCAFG.ZIP"); }
};

TEST_F(InterfacePacksTest, TableHasOneRowPerPackByTheAddressRule) {
  const std::vector<std::string>& names = InterfacePackNames();
  // Forty names, of which the first, the default interface, has no address row, hence 39 rows
  // below.
  ASSERT_EQ(names.size(), 40u);
  EXPECT_GBK_EQ(names.front(), "默认界面");
  const std::string& table = InterfacePackTable();
  size_t rows = 0;
  // Counts row endings; each search restarts past the last one found.
  for (size_t at = 0; (at = table.find("】\r\n", at)) != std::string::npos; at += 4) ++rows;
  EXPECT_EQ(rows, 39u);
  EXPECT_EQ(table.substr(table.size() - 4), "】\r\n");
  // Every pack but the default has exactly one row, keyed by its name and holding an http address.
  for (size_t i = 1; i < names.size(); ++i) {
    const std::string key = "【" + names[i] + "=";
    const size_t first = table.find(key);
    ASSERT_NE(first, std::string::npos) << test::Readable(names[i]);
    EXPECT_EQ(table.find(key, first + 1), std::string::npos) << test::Readable(names[i]);
    EXPECT_EQ(table.compare(first + key.size(), 7, "http://"), 0);
  }
  // rfind from position 0 matches only at the start, so the first row must be this pack.
  EXPECT_EQ(table.rfind("【战地界面=", 0), 0u) << "rows keep their own order";
  const std::string url = InterfacePackUrl("战地界面");
  EXPECT_EQ(url.substr(url.find("/terravane/")),
            "/terravane/"
            "LOL%E7%95%8C%E9%9D%A2%E4%BF%AE%E6%94%B9%E5%8C%85%2F%E6%88%98%E5%9C%B0%E7%95%8C%E9%9D%"
            "A2.zip");
  // Letters, digits and the dot stay as they are; the hyphen, slash, space and underscore become
  // %XX in uppercase hex.
  EXPECT_EQ(PercentEncode("Vunk-1.zip/ _"), "Vunk%2D1.zip%2F%20%5F");
}

TEST_F(InterfacePacksTest, DefaultInterfaceBacksUpAndRestores) {
  // Yes backs the client's archive up into the pack folder.
  ui_.AnswerNext(Answer::Yes);
  SelectInterfacePack("默认界面");
  ASSERT_EQ(ui_.messages().size(), 2u);
  EXPECT_GBK_EQ(ui_.messages()[0].text, "备份请选择 【是】，还原请选择【否】，不做操作【取消】");
  EXPECT_GBK_EQ(ui_.messages()[0].title, "备份还原操作");
  EXPECT_EQ(ui_.messages()[0].buttons, ui::Buttons::YesNoCancel);
  EXPECT_GBK_EQ(ui_.messages()[1].text, "备份成功！");
  EXPECT_GBK_EQ(ui_.messages()[1].title, "友情提示：");
  ASSERT_TRUE(Present(packDir() / u8"默认界面包.zip"));

  WriteFile("LOL/Game/wzCAFG.ZIP", "a pack's interface");
  // Made read-only on purpose: the restore must still replace it.
  fs::permissions(dir() / "LOL/Game/wzCAFG.ZIP", fs::perms::owner_read);
  ui_.AnswerNext(Answer::No);
  ui_.ClearLog();
  SelectInterfacePack("默认界面");
  EXPECT_EQ(ClientFile(), "the client's own interface");
  EXPECT_EQ(ui_.messages().size(), 3u) << "a restore shows nothing after the question";
  // The progress bar is shown during the restore and hidden once it ends.
  EXPECT_EQ(ui_.log().at(1), "SetVisible MainWindow 进度条1 1");
  EXPECT_EQ(ui_.log().back(), "SetVisible MainWindow 进度条1 0");
}

TEST_F(InterfacePacksTest, DefaultInterfaceWithoutBackupOrWithCancel) {
  fs::remove(game() / "wzCAFG.ZIP");
  ui_.AnswerNext(Answer::Yes);  // the backup reports success although nothing was there
  SelectInterfacePack("默认界面");
  EXPECT_GBK_EQ(ui_.messages().back().text, "备份成功！");
  // Nothing was there, so no backup archive is made.
  EXPECT_FALSE(Present(packDir() / u8"默认界面包.zip"));

  // Without a backup, No gives a scolding message instead of a restore.
  ui_.AnswerNext(Answer::No);
  SelectInterfacePack("默认界面");
  EXPECT_GBK_EQ(ui_.messages().back().text, "尊敬的召唤师，没有备份，您还原个屁啊！");
  EXPECT_GBK_EQ(ui_.messages().back().title, "提示召唤师备份");

  ui_.AnswerNext(Answer::Cancel);
  SelectInterfacePack("默认界面");
  const test::MessageRecord mock = ui_.messages().back();
  EXPECT_GBK_EQ(mock.title, "鄙视你！");
  EXPECT_EQ(mock.buttons, ui::Buttons::Ok);
  std::vector<std::string> lines;
  // Splits on CRLF. The last piece is taken when find gives npos, since substr then runs to the
  // end.
  for (size_t start = 0;;) {
    const size_t end = mock.text.find("\r\n", start);
    lines.push_back(mock.text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_GBK_EQ(lines[0], "——————/′? ˉ/)  ");
  EXPECT_GBK_EQ(lines[4], "———-/'/--/—-/—--/¨ˉ\\  ");
  EXPECT_GBK_EQ(lines[10], "鄙视你！没事儿点我干嘛！");
  // Two messages for each selection: the question and its answer.
  EXPECT_EQ(ui_.messages().size(), 6u);
}

TEST_F(InterfacePacksTest, PackNotDownloadedGoesToTheDownloadWindow) {
  // Restore mode and an older map are set first, to show that the mode stays and the map is
  // replaced.
  App().ButtonMode = ButtonMode::Restore;
  App().SelectedMap = {"\\AREA63.zip", "http://old"};
  ui_.ClearLog();
  SelectInterfacePack("战地界面");
  EXPECT_EQ(ui_.log(),
            (std::vector<std::string>{"SetVisible DownloadWindow  1", "SetVisible MainWindow  0"}));
  EXPECT_GBK_EQ(App().SelectedMap.zipName, "\\战地界面.zip");
  EXPECT_GBK_EQ(App().SelectedMap.url, InterfacePackUrl("战地界面"));
  EXPECT_EQ(App().ButtonMode, ButtonMode::Restore);

  SelectInterfacePack("vUNK界面");  // the lookup ignores letter case
  EXPECT_GBK_EQ(App().SelectedMap.url, InterfacePackUrl("Vunk界面"));
  // The zip name keeps the spelling as typed; the address comes from the table's own spelling.
  EXPECT_GBK_EQ(App().SelectedMap.zipName, "\\vUNK界面.zip");

  // An unknown pack clears the address and shows no message.
  SelectInterfacePack("无此界面");
  EXPECT_TRUE(App().SelectedMap.url.empty());
  EXPECT_TRUE(ui_.messages().empty());
}

TEST_F(InterfacePacksTest, DownloadedPackInstallsEveryTimeItIsChosen) {
  DownloadPack("战地界面", "战地界面");
  fs::permissions(game() / "wzCAFG.ZIP", fs::perms::owner_read);
  // Two rounds: a pack already downloaded and extracted must install again when chosen a second
  // time.
  for (int round = 0; round < 2; ++round) {
    WriteFile("LOL/Game/wzCAFG.ZIP", "the client's own interface");
    SelectInterfacePack("战地界面");
    EXPECT_EQ(ClientFile(), "the pack's interface") << round;
    ASSERT_EQ(ui_.messages().size(), static_cast<size_t>(round + 1));
    EXPECT_GBK_EQ(ui_.messages().back().text, "界面修改成功");
    EXPECT_GBK_EQ(ui_.messages().back().title, "信息：");
  }
  const fs::path extracted = packDir() / u8"战地界面";
  EXPECT_TRUE(fs::is_directory(extracted));
  EXPECT_TRUE(fs::is_empty(extracted)) << "the move leaves the extracted folder empty";
  EXPECT_TRUE(Present(packDir() / u8"战地界面.zip"));
  // A successful install opens no web page.
  EXPECT_TRUE(ui_.openedPages().empty());
}

TEST_F(InterfacePacksTest, FailedInstallPromptsAndActsOnTheAnswer) {
  const struct {
    Answer answer;
    size_t messages;
    size_t pages;
  } cases[] = {{Answer::Yes, 1, 0}, {Answer::No, 1, 1}, {Answer::Cancel, 2, 0}};
  DownloadPack("黄金界面", "黄金界面");
  // The game path points into a folder with no Game folder, so every install here fails.
  App().GameDir = GbkPath("Nowhere") + "\\TCLS\\Client.exe";  // no Game folder there
  for (const auto& c : cases) {
    test::HeadlessUi ui;  // a fresh record per answer
    ui.AnswerNext(c.answer);
    SelectInterfacePack("黄金界面");
    ASSERT_EQ(ui.messages().size(), c.messages);
    EXPECT_GBK_EQ(ui.messages()[0].text, kFailurePrompt);
    EXPECT_GBK_EQ(ui.messages()[0].title, "友情提示：");
    EXPECT_EQ(ui.messages()[0].buttons, ui::Buttons::YesNoCancel);
    if (c.messages == 2) {
      EXPECT_GBK_EQ(ui.messages()[1].title, "鄙视你！");
    }
    ASSERT_EQ(ui.openedPages().size(), c.pages);
    if (c.pages) {
      EXPECT_EQ(ui.openedPages()[0], MakerSiteUrl());
    }
  }
  // Failing installs do not create the missing game folder.
  EXPECT_FALSE(Present(dir() / "Nowhere"));
}

TEST_F(InterfacePacksTest, WithoutAGameFolderTheGameFilesAreLeftAloneAndTheUserIsAsked) {
  DownloadPack("黄金界面", "黄金界面");
  WriteFile("cwd/Game/wzCAFG.ZIP", "not the game's");  // what relative game paths reach
  App().GameDir.clear();
  // Both trees are recorded before the calls and compared after, so any file the calls touch shows
  // up as a difference.
  const auto cwd = test::TreeOf(dir() / "cwd");
  const auto packs = test::TreeOf(packDir());
  const fs::path saved = fs::current_path();
  // The working directory moves into cwd, so a path resolved relative to it would land on the
  // decoy file.
  fs::current_path(dir() / "cwd");
  for (const char* name : {"默认界面", "黄金界面"}) {
    SCOPED_TRACE(name);
    test::HeadlessUi ui;
    ui.AnswerNext(Answer::Yes);  // would back up, were the question asked
    SelectInterfacePack(name);
    // Only this one message: no backup question and no install, for the default and for a
    // downloaded pack alike.
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_GBK_EQ(ui.messages()[0].text,
                  "游戏都没有修改个屁！,如果你有的话，那就手动选择目录吧！ 俺木木可找不到呢！");
  }
  // Restored before the comparisons, so later tests see the old working directory.
  fs::current_path(saved);
  EXPECT_EQ(test::TreeOf(dir() / "cwd"), cwd);
  EXPECT_EQ(test::TreeOf(packDir()), packs);
}

TEST_F(InterfacePacksTest, PackWithoutItsFolderFailsTheSameWay) {
  // The pack's inner folder has another name, so the install finds nothing to move and the
  // client's file stays.
  DownloadPack("紫色界面", "其他名字");
  SelectInterfacePack("紫色界面");
  ASSERT_EQ(ui_.messages().size(), 1u);
  EXPECT_GBK_EQ(ui_.messages()[0].text, kFailurePrompt);
  EXPECT_EQ(ClientFile(), "the client's own interface");
}

}  // namespace
}  // namespace tv
