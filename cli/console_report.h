// What terravane-dl shows of a download on stderr: the engine's status messages, one
// progress line (rewritten in place on a terminal), and the errors of the current
// attempt for the closing summary. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/download_engine.h"

namespace tv::cli {

class ConsoleReport {
 public:
  explicit ConsoleReport(bool quiet);

  // Prints `message` (GBK) unless quiet; errors are kept for ErrorText.
  void Status(TaskStatus code, const std::string& message);
  // Prints the progress line unless quiet.
  void Progress(std::int64_t fileSize, std::int64_t downloaded, float speed, float percent);
  // Prints a line of our own (UTF-8), even when quiet.
  void Say(const std::string& utf8);
  // Forgets the errors of the previous attempt.
  void StartAttempt();
  // The cause (the first error) and the outcome (the last) in UTF-8; a plain sentence
  // when the engine reported no error.
  std::string ErrorText();

 private:
  void ClearLine();

  std::mutex mutex_;
  const bool quiet_;
  const bool terminal_;
  bool lineOpen_ = false;
  std::vector<std::string> errors_;
};

}  // namespace tv::cli
