#include "maps/archive_progress.h"

#include "platform/ui.h"
#include "platform/ui_controls.h"
#include "state/windows.h"

namespace tv {

ArchiveControl& MainArchiveControl() {
  static ArchiveControl control = [] {
    ArchiveControl made;
    made.CompressProgress = ShowArchiveProgress;
    made.ExtractProgress = ShowArchiveProgress;
    return made;
  }();
  return control;
}

void ShowArchiveProgress(int percent) {
  ui::Controls& ui = ui::TheControls();
  ui.SetPosition(kMainWindow, "进度条1", percent);
  ui.SetPaneText(kMainWindow, "状态条1", 1, ShownPath(MainArchiveControl().CurrentFileName()));
  // The archive work holds the UI thread, so the event loop would draw neither.
  ui.PaintNow(kMainWindow, "进度条1");
  ui.PaintNow(kMainWindow, "状态条1");
}

std::string ShownPath(const std::string& path) {
  std::string shown = path;
  if (shown.empty() || shown[0] != '/') return shown;
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    if (byte >= 0x81 && byte <= 0xFE && i + 1 < shown.size()) {
      ++i;  // a double-byte character, whose second byte may be 0x5C
    } else if (shown[i] == '\\') {
      shown[i] = '/';
    }
  }
  return shown;
}

void ShowProgressBar(bool visible) {
  ui::TheControls().SetVisible(kMainWindow, "进度条1", visible);
  if (visible) ui::TheControls().PaintNow(kMainWindow, "进度条1");
}

}  // namespace tv
