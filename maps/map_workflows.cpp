// The action button "按钮11": backup, restore, download or install, by ButtonMode.
#include "maps/map_workflows.h"

#include "common/text_routines.h"
#include "maps/archive_progress.h"
#include "maps/map_catalogue.h"
#include "platform/ui.h"
#include "platform/ui_controls.h"
#include "state/app_state.h"
#include "state/windows.h"

namespace tv {

namespace {

// Without a game folder the game paths are relative to the current folder, so acting on
// them would write wherever the program happens to run.
bool GameFolderOrAsk() {
  if (HasGameFolder()) return true;
  AskForGameFolder();
  return false;
}

}  // namespace

void AskForGameFolder() {
  ui::ShowMessage("游戏都没有修改个屁！,如果你有的话，那就手动选择目录吧！ 俺木木可找不到呢！",
                  "信息：");
}

void ClickActionButton() {
  switch (App().ButtonMode) {
    case ButtonMode::Backup:
      if (!GameFolderOrAsk()) return;
      ShowProgressBar(true);
      return BackupDefaultMap();
    case ButtonMode::Restore:
      if (!GameFolderOrAsk()) return;
      ShowProgressBar(true);
      return RestoreDefaultMap();
    case ButtonMode::Download:
      return OpenDownloadWindow();
    case ButtonMode::Install:
      if (!GameFolderOrAsk()) return;
      ShowProgressBar(true);
      return InstallMapPack();
  }
}

void BackupDefaultMap() {
  ArchiveControl& zip = MainArchiveControl();
  const int levels = zip.MakeZip(GameFolder() + "\\LEVELS", PackDir() + "\\LEVELS.zip");
  const int map = levels == 0 ? 0 : zip.MakeZip(GameFolder() + "\\Map1.zip", DefaultMapBackup());
  ShowProgressBar(false);
  const bool backedUp = map == 1 && PathExists(DefaultMapBackup());
  SetMapButtonsEnabled(backedUp);
  App().ButtonMode = backedUp ? ButtonMode::Restore : ButtonMode::Backup;
  RefreshActionCaption();
  ui::TheControls().SetCaption(kMainWindow, "标签8", backedUp ? "- 已备份 -" : "- 未备份 -");
}

void RestoreDefaultMap() {
  ArchiveControl& zip = MainArchiveControl();
  zip.ExtractZip(PackDir() + "\\LEVELS.zip", GameFolder() + "\\LEVELS");
  zip.ExtractZip(DefaultMapBackup(), GameFolder());
  ShowProgressBar(false);
}

void InstallMapPack() {
  MainArchiveControl().ExtractZip(PackDir() + App().SelectedMap.zipName, GameFolder());
  ShowProgressBar(false);
}

void OpenDownloadWindow() {
  ui::TheControls().SetVisible(kDownloadWindow, "", true);
  ui::TheControls().SetVisible(kMainWindow, "", false);
}

}  // namespace tv
