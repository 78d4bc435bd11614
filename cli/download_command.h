// terravane-dl's download run: one engine task, progress and status on stderr, Ctrl-C
// to pause, automatic resumes after failures.
#pragma once

#include "cli/options.h"

namespace tv::cli {

// The exit status: one of cli/failure_text.h's, or 143 when asked to terminate.
int RunDownloadCommand(const Options& options);

}  // namespace tv::cli
