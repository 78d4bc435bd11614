// The handlers live in maps/, ui_packs/, download_ui/ and startup.*; this only says which
// control event runs which of them.
#include "app/handlers.h"

#include "app/startup.h"
#include "download_ui/download_window.h"
#include "maps/map_catalogue.h"
#include "maps/map_workflows.h"
#include "platform/ui_controls.h"
#include "state/windows.h"
#include "ui_packs/interface_packs.h"

namespace tv::app {

void WireMainWindow(EventWiring& events, std::function<void()> onClose) {
  // There is one click handler per catalogue entry; the button name is copied into the lambda, so
  // each handler knows its own button.
  for (const auto& entry : MapCatalogue())
    events.OnClick(kMainWindow, entry.button, [button = entry.button] { ClickMapButton(button); });
  events.OnClick(kMainWindow, "按钮11", [] { ClickActionButton(); });
  events.OnClick(kMainWindow, "按钮_选择路径", [] { ChooseGameDirectory(); });
  // The chosen item is read from the list when the handler runs; the event does not carry it.
  events.OnSelect(kMainWindow, "组合框1",
                  [] { SelectInterfacePack(ui::TheControls().GetText(kMainWindow, "组合框1")); });
  events.OnClose(kMainWindow, [onClose = std::move(onClose)] {
    onClose();
    // Always true: once onClose has run, the main window may close.
    return true;
  });
}

void WireDownloadWindow(EventWiring& events) {
  events.OnClick(kDownloadWindow, "按钮1", [] { ClickStartDownload(); });
  // The download window's own close routine decides whether it may close.
  events.OnClose(kDownloadWindow, [] { return CloseDownloadWindow(); });
}

}  // namespace tv::app
