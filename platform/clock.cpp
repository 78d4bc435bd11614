// The local wall clock on POSIX: localtime_r and the offset it reports.
#include "platform/clock.h"

namespace tv::clock {

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  if (!localtime_r(&when, &local)) return std::tm{};
  return local;
}

long UtcOffsetSeconds(std::time_t when) { return LocalTime(when).tm_gmtoff; }

}  // namespace tv::clock
