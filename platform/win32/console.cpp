// The console on Windows: WriteConsoleW for a real console (the console's own code page
// does not matter then), UTF-8 bytes for a file or pipe, and a console control handler
// for Ctrl-C, Ctrl-Break and the window being closed.
#include "platform/console.h"

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace tv::console {
namespace {

std::atomic<int> g_interruption{0};

BOOL WINAPI OnControl(DWORD event) {
  int status = (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ? 130 : 143;
  int none = 0;
  // The first one is handled (the program pauses); a second takes the default: exit.
  return g_interruption.compare_exchange_strong(none, status) ? TRUE : FALSE;
}

HANDLE ErrorHandle() { return GetStdHandle(STD_ERROR_HANDLE); }

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

// Line redraws use "\r" and an erase-to-end escape: let the console understand it.
void EnableEscapes(HANDLE h) {
  static std::once_flag once;
  std::call_once(once, [h] {
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  });
}

void Write(HANDLE h, FILE* stream, std::string_view utf8) {
  if (!IsConsole(h)) {
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
    return;
  }
  EnableEscapes(h);
  std::wstring wide;
  if (!utf8.empty()) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 0)
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  }
  std::fflush(stream);
  const wchar_t* p = wide.data();
  size_t left = wide.size();
  while (left > 0) {
    DWORD written = 0;
    DWORD chunk = left > 8192 ? 8192 : static_cast<DWORD>(left);
    if (!WriteConsoleW(h, p, chunk, &written, nullptr) || written == 0) return;
    p += written;
    left -= written;
  }
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
    arg.pop_back();  // the terminating zero
    args.push_back(std::move(arg));
  }
  LocalFree(wide);
  return args;
}

void WriteError(std::string_view utf8) { Write(ErrorHandle(), stderr, utf8); }

void WriteOutput(std::string_view utf8) { Write(GetStdHandle(STD_OUTPUT_HANDLE), stdout, utf8); }

bool UserLanguageIsChinese() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE; }

bool ErrorIsTerminal() { return IsConsole(ErrorHandle()); }

void CatchInterrupts() { SetConsoleCtrlHandler(OnControl, TRUE); }

int Interruption() { return g_interruption.load(); }

}  // namespace tv::console
