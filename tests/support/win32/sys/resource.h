// getrusage for the Windows build of the tests: the peak resident memory only, which is
// all they read.
#pragma once

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#define RUSAGE_SELF 0

struct rusage {
  long ru_maxrss = 0;  // KiB, as on Linux
};

inline int getrusage(int who, rusage* usage) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (who != RUSAGE_SELF || !GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
    return -1;
  usage->ru_maxrss = static_cast<long>(counters.PeakWorkingSetSize / 1024);
  return 0;
}
#endif
