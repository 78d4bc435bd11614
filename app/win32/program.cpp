// Closing the main window ends the process without freeing anything: download workers
// may still be writing and calling back into the windows, and their partial and task
// files are left for a later run to resume.
#include "app/win32/program.h"

// After <windows.h>.
#include <ole2.h>

#include <cstdio>

#include "app/handlers.h"
#include "app/startup.h"
#include "app/win32/skin.h"
#include "app/win32/window_builder.h"
#include "download_ui/download_globals.h"
#include "state/windows.h"

namespace tv::app {

HWND LoadDownloadWindow(Win32Ui& ui) {
  if (NativeWindow* existing = ui.Window(kDownloadWindow)) return existing->hwnd;
  HWND window = BuildWindow(DownloadWindowLayout(), ui);
  WireDownloadWindow(ui);
  return window;
}

HWND LoadMainWindow(Win32Ui& ui, std::function<void()> onClose) {
  HWND window = BuildWindow(MainWindowLayout(), ui);
  WireMainWindow(ui, std::move(onClose));
  RunCreationSteps({[](int number) { AttachSkin(number); }, [&ui] { LoadDownloadWindow(ui); }});
  return window;
}

void EndProgram() {
  std::fflush(nullptr);
  ExitProcess(0);
}

int RunProgram() {
  // The folder browser's dialog needs OLE on this thread, in a single-threaded apartment.
  OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  Win32Ui ui;
  ui::Install(&ui, &ui);
  CreateDownloadGlobals();
  LoadMainWindow(ui, [] { EndProgram(); });
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  Teardown();
  ui::Install(nullptr);
  return 0;
}

}  // namespace tv::app
