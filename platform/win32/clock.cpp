// The local wall clock on Windows: the C runtime's localtime_s, which follows the
// system's time-zone settings, and the difference to the same instant in UTC.
#include "platform/clock.h"

namespace tv::clock {

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  if (localtime_s(&local, &when) != 0) return std::tm{};
  return local;
}

long UtcOffsetSeconds(std::time_t when) {
  std::tm utc{};
  if (gmtime_s(&utc, &when) != 0) return 0;
  std::tm local = LocalTime(when);
  // Both broken-down times read as if they were UTC: their difference is the offset.
  std::tm a = local, b = utc;
  a.tm_isdst = b.tm_isdst = 0;
  return static_cast<long>(_mkgmtime(&a) - _mkgmtime(&b));
}

}  // namespace tv::clock
