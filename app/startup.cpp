// Texts shown here are the program's own and are kept as they have always read.
#include "app/startup.h"

#include "common/text_routines.h"
#include "download_ui/download_globals.h"
#include "maps/archive_progress.h"
#include "maps/map_catalogue.h"
#include "maps/map_workflows.h"
#include "maps/server_address.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "platform/ui_controls.h"
#include "state/app_state.h"
#include "state/windows.h"

namespace tv::app {
namespace {

const char kGameKeyValue[] = "Software\\Tencent\\LOL\\QQlogin";

}  // namespace

std::string ForumPageUrl() {
  return "http://" + SiteAddress() + "/forum.php?mod=viewthread&tid=1315&extra=page%3D1";
}

void RunCreationSteps(const CreationHooks& hooks) {
  ui::Controls& ui = ui::TheControls();
  // The skin comes first, so that everything shown by the later steps can take the attached skin.
  if (hooks.attachSkin) hooks.attachSkin(kSkinNumber);
  // A pack folder that cannot be made only brings a message; the remaining steps still run.
  if (!EnsurePackDir())
    ui::ShowMessage(
        "无法创建地图包文件夹：\r\n" + PackDir() +
            "\r\n地图的备份、下载和安装都无法进行。请把本程序放到名称只含中英文的文件夹里再运行。",
        "信息：");
  ui::TheHost().OpenWebPage(ForumPageUrl());

  std::string found = registry::ReadUserText(kGameKeyValue);
  // With no game folder in the registry, the user is asked for one; otherwise the value found goes
  // to pane 1 of the status bar.
  if (found.empty()) {
    AskForGameFolder();
  } else {
    ui.SetPaneText(kMainWindow, "状态条1", 1, found);
  }
  // The registry is read again after the question, so GameDir holds what the registry holds now,
  // which can still be empty.
  App().GameDir = registry::ReadUserText(kGameKeyValue);
  ui.SetText(kMainWindow, "编辑框1", ShownPath(App().GameDir));

  App().ButtonMode = ButtonMode::Backup;
  ShowDefaultMap();
  if (hooks.loadDownloadWindow) hooks.loadDownloadWindow();
}

void ChooseGameDirectory() {
  ui::Controls& ui = ui::TheControls();
  std::string candidate =
      ui::TheHost().ChooseFolder("请选择英雄联盟的安装目录") + "\\TCLS\\Client.exe";
  // A cancelled browser gives an empty folder, which leaves only the appended suffix to test.
  if (PathExists(candidate)) {
    ui.SetText(kMainWindow, "编辑框1", ShownPath(candidate));
    App().GameDir = candidate;
    ui.SetDisabled(kMainWindow, "按钮_选择路径", true);
  } else {
    ui.SetText(kMainWindow, "编辑框1", "");
    ui::ShowMessage("哥们儿，路径选错了，俺们这个是英雄联盟也就是LOL 不是其他东西！重新选OK？",
                    "哥们儿提示：");
  }
}

void Teardown() {
  // Assigning a default AppState resets every field at once.
  App() = AppState{};
  ReleaseDownloadGlobals();
}

}  // namespace tv::app
