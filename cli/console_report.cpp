// The console report of terravane-dl.
#include "cli/console_report.h"

#include <unistd.h>

#include <cstdio>

#include "platform/codepage.h"

namespace tv::cli {

ConsoleReport::ConsoleReport(bool quiet) : quiet_(quiet), terminal_(isatty(STDERR_FILENO) != 0) {}

void ConsoleReport::Status(TaskStatus code, const std::string& message) {
  std::lock_guard lock(mutex_);
  switch (code) {
    case TaskStatus::Error:
    case TaskStatus::SizeUnknown:
      errors_.push_back(message);
      break;
    default:
      break;
  }
  if (quiet_) return;
  ClearLine();
  std::fprintf(stderr, "%s\n", codepage::GbkToUtf8(message).c_str());
}

void ConsoleReport::Progress(std::int64_t fileSize, std::int64_t downloaded, float speed,
                             float percent) {
  std::lock_guard lock(mutex_);
  if (quiet_) return;
  char line[160];
  std::snprintf(line, sizeof line, "%6.2f%%  %.1f / %.1f MiB  %.2f MiB/s", percent,
                downloaded / 1048576.0, fileSize > 0 ? fileSize / 1048576.0 : 0.0, speed / 1024.0);
  if (terminal_) {
    std::fprintf(stderr, "\r%s\033[K", line);
    lineOpen_ = true;
  } else {
    std::fprintf(stderr, "%s\n", line);
  }
}

void ConsoleReport::Say(const std::string& utf8) {
  std::lock_guard lock(mutex_);
  ClearLine();
  std::fprintf(stderr, "%s\n", utf8.c_str());
}

void ConsoleReport::StartAttempt() {
  std::lock_guard lock(mutex_);
  errors_.clear();
}

std::string ConsoleReport::ErrorText() {
  std::lock_guard lock(mutex_);
  if (errors_.empty()) return "the download did not complete";
  std::string text = codepage::GbkToUtf8(errors_.front());
  if (errors_.size() > 1 && errors_.back() != errors_.front())
    text += " / " + codepage::GbkToUtf8(errors_.back());
  return text;
}

void ConsoleReport::ClearLine() {
  if (lineOpen_) std::fprintf(stderr, "\r\033[K");
  lineOpen_ = false;
}

}  // namespace tv::cli
