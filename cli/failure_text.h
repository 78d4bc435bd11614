// How terravane-dl ends a run and explains a failure: the exit statuses, the one-line
// reason after the engine's message, and the wait before another try.
#pragma once

#include <string>

#include "engine/download_engine.h"

namespace tv::cli {

// Exit statuses, as --help and the man page list them.
enum ExitStatus : int {
  kExitDone = 0,
  kExitNetwork = 1,  // a network failure or a passing server error, after the retries
  kExitUsage = 2,    // the command line is wrong: an option, a value or the URL
  kExitRemote = 3,   // the server refused or has no such file (a 4xx status)
  kExitLocal = 4,    // the file cannot be written or taken up
  kExitHeld = 5,     // another run is downloading the same file
  kExitPaused = 130,
};

// "404 Not Found": the status with the server's reason phrase, or the usual phrase when
// the server sent none.
std::string HttpStatusText(int status, const std::string& reason);

// Why the download failed, in the user's language (UTF-8); empty when unknown.
std::string CauseText(const FailureCause& cause);

// The exit status of a run that ends with `cause`.
int FailureExit(const FailureCause& cause);

// Seconds to wait before try `attempt` + 2: 1, 2, 4, 8, 16, then 30 each.
int RetryDelaySeconds(int attempt);

}  // namespace tv::cli
