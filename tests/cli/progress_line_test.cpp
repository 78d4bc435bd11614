// The progress line: the current speed follows the last few seconds rather than the
// whole run, the time left follows that speed, and away from a terminal lines are spaced
// out.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

namespace tv::cli {
namespace {

using std::chrono::seconds;
constexpr std::int64_t kMiB = 1048576;

TEST(ProgressLine, SpeedAndTimeLeftFollowTheLastSeconds) {
  ProgressLine line(true);
  const auto t0 = ProgressLine::Clock::time_point{};
  // The first sample has no speed and so no time left.
  EXPECT_EQ(line.Update(t0, 100 * kMiB, 0, 5),
            "  0.00%  0.0 / 100.0 MiB  -- MiB/s  --:-- left  5 conn");
  // 2 MiB/s for ten seconds...
  for (int s = 1; s <= 10; ++s) line.Update(t0 + seconds(s), 100 * kMiB, 2 * s * kMiB, 5);
  EXPECT_EQ(line.Update(t0 + seconds(11), 100 * kMiB, 22 * kMiB, 4),
            " 22.00%  22.0 / 100.0 MiB  2.00 MiB/s  0:39 left  4 conn");
  // ...then 0.5 MiB/s: within a few seconds the line shows the new speed, where the
  // average of the whole run would still be near 2 MiB/s.
  std::int64_t done = 22 * kMiB;
  for (int s = 12; s <= 20; ++s) line.Update(t0 + seconds(s), 100 * kMiB, done += kMiB / 2, 3);
  EXPECT_EQ(line.Update(t0 + seconds(21), 100 * kMiB, done += kMiB / 2, 3),
            " 27.00%  27.0 / 100.0 MiB  0.50 MiB/s  2:26 left  3 conn");
  // A stall brings the speed to zero and the time left back to unknown.
  for (int s = 22; s <= 30; ++s) line.Update(t0 + seconds(s), 100 * kMiB, done, 3);
  EXPECT_EQ(line.Update(t0 + seconds(31), 100 * kMiB, done, 3),
            " 27.00%  27.0 / 100.0 MiB  0.00 MiB/s  --:-- left  3 conn");
}

TEST(ProgressLine, TimeLeftOfAnHourOrMoreShowsHours) {
  ProgressLine line(true);
  const auto t0 = ProgressLine::Clock::time_point{};
  line.Update(t0, 2000 * kMiB, 0, 1);
  EXPECT_EQ(line.Update(t0 + seconds(1), 2000 * kMiB, kMiB / 4, 1),
            "  0.01%  0.2 / 2000.0 MiB  0.25 MiB/s  2:13:19 left  1 conn");
}

TEST(ProgressLine, ADownloadTakenUpAfreshStartsANewWindow) {
  ProgressLine line(true);
  const auto t0 = ProgressLine::Clock::time_point{};
  line.Update(t0, 10 * kMiB, 0, 5);
  line.Update(t0 + seconds(1), 10 * kMiB, 8 * kMiB, 5);
  // Counting again from zero must not give a negative speed.
  EXPECT_EQ(line.Update(t0 + seconds(2), 10 * kMiB, 0, 5),
            "  0.00%  0.0 / 10.0 MiB  -- MiB/s  --:-- left  5 conn");
  EXPECT_EQ(line.Update(t0 + seconds(3), 10 * kMiB, kMiB, 5),
            " 10.00%  1.0 / 10.0 MiB  1.00 MiB/s  0:09 left  5 conn");
}

TEST(ProgressLine, AwayFromATerminalOneLineEveryFewSecondsAndTheLast) {
  ProgressLine line(false, seconds(5), seconds(5));
  const auto t0 = ProgressLine::Clock::time_point{};
  std::vector<int> shownAt;
  for (int s = 0; s <= 12; ++s) {
    if (!line.Update(t0 + seconds(s), 13 * kMiB, s * kMiB, 2).empty()) shownAt.push_back(s);
  }
  // The finishing sample is always shown, so a log ends with 100%.
  EXPECT_EQ(line.Update(t0 + seconds(13), 13 * kMiB, 13 * kMiB, 0),
            "100.00%  13.0 / 13.0 MiB  1.00 MiB/s  0:00 left  0 conn");
  EXPECT_EQ(shownAt, (std::vector<int>{0, 5, 10}));
}

}  // namespace
}  // namespace tv::cli
