// The console report of terravane-dl.
#include "cli/console_report.h"

#include <cstdio>

#include "cli/messages.h"
#include "platform/codepage.h"
#include "platform/console.h"

namespace tv::cli {

ConsoleReport::ConsoleReport(bool quiet)
    : quiet_(quiet), terminal_(console::ErrorIsTerminal()), progress_(terminal_) {}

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
  console::WriteError(codepage::GbkToUtf8(message) + "\n");
}

void ConsoleReport::Progress(std::int64_t fileSize, std::int64_t downloaded, int connections) {
  std::lock_guard lock(mutex_);
  if (quiet_) return;
  const std::string line =
      progress_.Update(ProgressLine::Clock::now(), fileSize, downloaded, connections);
  if (line.empty()) return;
  if (terminal_) {
    console::WriteError("\r" + line + "\033[K");
    lineOpen_ = true;
  } else {
    console::WriteError(line + "\n");
  }
}

void ConsoleReport::Say(const std::string& utf8) {
  std::lock_guard lock(mutex_);
  ClearLine();
  console::WriteError(utf8 + "\n");
}

void ConsoleReport::StartAttempt() {
  std::lock_guard lock(mutex_);
  errors_.clear();
}

std::string ConsoleReport::ErrorText() {
  std::lock_guard lock(mutex_);
  if (errors_.empty()) return Tr("the download did not complete");
  std::string text = codepage::GbkToUtf8(errors_.front());
  if (errors_.size() > 1 && errors_.back() != errors_.front())
    text += " / " + codepage::GbkToUtf8(errors_.back());
  return text;
}

void ConsoleReport::ClearLine() {
  if (lineOpen_) console::WriteError("\r\033[K");
  lineOpen_ = false;
}

}  // namespace tv::cli
