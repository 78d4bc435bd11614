// The progress arithmetic, apart from the table it reports on.
#include "engine/progress.h"

#include <cmath>
#include <ctime>

#include "platform/clock.h"

namespace tv {

std::int32_t EngineClock() {
  const std::time_t now = std::time(nullptr);
  // The local wall clock read as if it were UTC+8.
  return static_cast<std::int32_t>(static_cast<long long>(now) + clock::UtcOffsetSeconds(now) -
                                   8 * 3600);
}

double RoundTwoPlaces(double value) { return std::round(value * 100.0 + 0.000000000001) / 100.0; }

double TaskSpeed(std::int64_t downloaded, std::int32_t startTime, std::int32_t now) {
  double seconds = static_cast<double>(now) - static_cast<double>(startTime);
  if (seconds < 1.0) return 0.0;
  return RoundTwoPlaces(static_cast<double>(downloaded) / seconds / 1024.0);
}

double TaskPercent(std::int64_t downloaded, std::int64_t fileSize) {
  if (fileSize <= 0) return 0.0;
  return RoundTwoPlaces(static_cast<double>(downloaded) / static_cast<double>(fileSize) * 100.0);
}

bool TaskFileTick(double percent) {
  if (percent <= 0.0000001) return false;
  double whole = std::floor(percent);
  return std::fabs(std::fmod(whole, 3.0)) <= 0.0000001;
}

}  // namespace tv
