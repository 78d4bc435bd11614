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

void ClickActionButton() {
  switch (App().ButtonMode) {
    case ButtonMode::Backup:
      ShowProgressBar(true);
      return BackupDefaultMap();
    case ButtonMode::Restore:
      ShowProgressBar(true);
      return RestoreDefaultMap();
    case ButtonMode::Download:
      return OpenDownloadWindow();
    case ButtonMode::Install:
      ShowProgressBar(true);
      return InstallMapPack();
  }
}

void BackupDefaultMap() {
  ArchiveControl& zip = MainArchiveControl();
  zip.MakeZip(GameFolder() + "\\LEVELS", PackDir() + "\\LEVELS.zip");
  zip.MakeZip(GameFolder() + "\\Map1.zip", DefaultMapBackup());
  ShowProgressBar(false);
  const bool backedUp = PathExists(DefaultMapBackup());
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
