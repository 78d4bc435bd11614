// The progress line of terravane-dl: percent, sizes, the current speed over a moving
// window of a few seconds, the time left at that speed and the live connections. On a
// terminal every sample is shown (rewritten in place by the caller); into a file or a
// pipe one line every few seconds, so that logs stay short.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace tv::cli {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgressLine(bool terminal, Clock::duration window = std::chrono::seconds(5),
                        Clock::duration plainEvery = std::chrono::seconds(5));

  // Takes a sample at `now`; the line to show, or empty when none is due.
  std::string Update(Clock::time_point now, std::int64_t fileSize, std::int64_t downloaded,
                     int connections);

 private:
  struct Sample {
    Clock::time_point time;
    std::int64_t downloaded;
  };

  const bool terminal_;
  const Clock::duration window_;
  const Clock::duration plainEvery_;
  std::deque<Sample> samples_;
  bool shown_ = false;
  Clock::time_point lastShown_;
};

}  // namespace tv::cli
