// The progress line of terravane-dl.
#include "cli/progress_line.h"

#include <cstdio>

#include "cli/messages.h"

namespace tv::cli {
namespace {

// Rounds to the nearest whole second, then writes m:ss, or h:mm:ss from an hour up; 125.4 gives
// 125 and "2:05", and 3725 gives "1:02:05".
std::string Duration(double seconds) {
  const long long s = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

}  // namespace

ProgressLine::ProgressLine(bool terminal, Clock::duration window, Clock::duration plainEvery)
    : terminal_(terminal), window_(window), plainEvery_(plainEvery) {}

std::string ProgressLine::Update(Clock::time_point now, std::int64_t fileSize,
                                 std::int64_t downloaded, int connections) {
  // A download taken up afresh counts from a smaller size: its old samples say nothing.
  if (!samples_.empty() && downloaded < samples_.back().downloaded) samples_.clear();
  // The loop below drops the oldest sample while the next one is already a full window old, so the
  // front ends up being the newest sample at least a window old; two samples are always kept.
  samples_.push_back({now, downloaded});
  while (samples_.size() > 2 && now - samples_[1].time >= window_) samples_.pop_front();

  const bool complete = fileSize > 0 && downloaded >= fileSize;
  // On a file or a pipe, a line is held back until plainEvery_ has passed since the last shown
  // one, except for the very first line and for a complete download.
  if (!terminal_ && shown_ && now - lastShown_ < plainEvery_ && !complete) return {};
  shown_ = true;
  lastShown_ = now;

  // The speed over the window; unknown until two samples a moment apart exist.
  double speed = -1;
  // On the first call the front sample is the one just taken, so span is 0 and speed stays -1,
  // shown as "-- MiB/s" with "--:--" left.
  const double span = std::chrono::duration<double>(now - samples_.front().time).count();
  if (span > 0) speed = (downloaded - samples_.front().downloaded) / span;

  std::string left = "--:--";
  if (complete)
    left = "0:00";
  else if (fileSize > 0 && speed > 0)
    left = Duration((fileSize - downloaded) / speed);

  char line[200];
  const double percent = fileSize > 0 ? downloaded * 100.0 / fileSize : 0.0;
  char speedText[32] = "-- MiB/s";
  if (speed >= 0) std::snprintf(speedText, sizeof speedText, "%.2f MiB/s", speed / 1048576.0);
  // xgettext:c-format
  std::snprintf(line, sizeof line, Tr("%6.2f%%  %.1f / %.1f MiB  %s  %s left  %d conn"), percent,
                downloaded / 1048576.0, fileSize > 0 ? fileSize / 1048576.0 : 0.0, speedText,
                left.c_str(), connections);
  return line;
}

}  // namespace tv::cli
