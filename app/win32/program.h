// The start routine on Win32: globals, the main window with its handlers and creation
// steps, the download window, the immediate end on close, and the message loop.
#pragma once

#include <functional>

#include "app/win32/win32_ui.h"

namespace tv::app {

// Builds the main window, wires its handlers and runs its creation steps, which load
// the download window hidden. A close request of the main window runs `onClose`.
HWND LoadMainWindow(Win32Ui& ui, std::function<void()> onClose);
HWND LoadDownloadWindow(Win32Ui& ui);

// Ends the process at once with exit code 0.
[[noreturn]] void EndProgram();

// The whole run: the globals, the main window, the message loop; 0 at the end.
int RunProgram();

}  // namespace tv::app
