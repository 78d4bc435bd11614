// The terravane executable on Windows: the Win32 front end and nothing else.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "app/win32/program.h"
#include "terravane_version.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  // Answered before any window opens: on the output it was started with, or in a box
  // when it has none (started from the desktop).
  if (commandLine && std::wcsstr(commandLine, L"--version")) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE) {
      std::printf("terravane %s\n", TERRAVANE_VERSION);
      std::fflush(stdout);
    } else {
      MessageBoxW(nullptr, L"terravane " TERRAVANE_VERSION, L"Terravane", MB_OK);
    }
    return 0;
  }
  return tv::app::RunProgram();
}
