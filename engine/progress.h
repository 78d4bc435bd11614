// The arithmetic of the progress report: the engine clock, rounding, speed, percentage
// and the ticks on which the task file is rewritten.
#pragma once

#include <cstdint>

namespace tv {

// Whole seconds since 1970-01-01 08:00:00 on the local clock.
std::int32_t EngineClock();
// Two decimal places, halves away from zero, as the engine reports fractions.
double RoundTwoPlaces(double value);
// Average speed in KB/s since `startTime`; 0 before a whole second has passed.
double TaskSpeed(std::int64_t downloaded, std::int32_t startTime, std::int32_t now);
// Percent done; 0 while the size is not known.
double TaskPercent(std::int64_t downloaded, std::int64_t fileSize);
// Whether the progress timer rewrites the task file at this percentage; false at 0.
bool TaskFileTick(double percent);

}  // namespace tv
