// The main window's archive control and the progress display it drives.
#pragma once

#include <string>

#include "archive/archive_control.h"

namespace tv {

// The main window's archive control "ZIP压缩1", with both events wired to the progress
// display: "进度条1" moves to the percentage, pane 1 of "状态条1" shows the item's path.
// Always the same instance.
ArchiveControl& MainArchiveControl();
// Moves "进度条1" to `percent` and shows the control's current item in the status bar.
void ShowArchiveProgress(int percent);
// A GBK path as shown to the user, in one style: a native path (starting with "/"), to
// which pack and game parts were joined with backslashes, shows with "/" throughout; a
// path with a drive keeps its backslashes. A GBK character's trail byte is never taken
// for a separator.
std::string ShownPath(const std::string& path);
// Shows or hides "进度条1", which is visible only while an archive operation runs.
void ShowProgressBar(bool visible);

}  // namespace tv
