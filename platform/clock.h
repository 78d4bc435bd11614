// The local wall clock: the one place that asks the system for the time zone.
#pragma once

#include <ctime>

namespace tv::clock {

// `when` broken down in the local time zone; all fields zero when the system cannot
// convert it.
std::tm LocalTime(std::time_t when);

// Seconds the local time zone is ahead of UTC at `when` (negative west of Greenwich).
long UtcOffsetSeconds(std::time_t when);

}  // namespace tv::clock
