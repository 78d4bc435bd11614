// The console on POSIX: stderr bytes and SIGINT/SIGTERM.
#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace tv::console {
namespace {

// Written only by OnSignal and read only by Interruption; a volatile sig_atomic_t is the kind of
// object a signal handler may write.
volatile sig_atomic_t g_signal = 0;

void OnSignal(int signal) {
  g_signal = signal;
  ::signal(signal, SIG_DFL);  // a second one ends the program at once
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
  // std::min(argc, 1) skips the program's name when there is one, so an argc of 0 gives an empty
  // list instead of a range that starts past argv's end.
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

void WriteError(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

void WriteOutput(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

bool UserLanguageIsChinese() {
  // A null locale argument only asks for the current LC_MESSAGES name; any name beginning with
  // "zh" counts.
  const char* name = std::setlocale(LC_MESSAGES, nullptr);
  return name && std::strncmp(name, "zh", 2) == 0;
}

bool ErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

void CatchInterrupts() {
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
}

int Interruption() {
  int s = g_signal;
  // Any recorded signal other than SIGTERM gives 130.
  return s == 0 ? 0 : s == SIGTERM ? 143 : 130;
}

}  // namespace tv::console
