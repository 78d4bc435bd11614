// terravane-dl: downloads one URL with the engine of the desktop tool.
#include <string>
#include <vector>

#include "cli/download_command.h"
#include "cli/failure_text.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  tv::cli::InitMessages();
  const std::vector<std::string> args = tv::console::Arguments(argc, argv);
  tv::cli::Options options;
  std::string error;
  if (!tv::cli::ParseOptions(args, options, error)) {
    tv::console::WriteError("terravane-dl: " + error + "\n" + tv::cli::UsageText());
    return tv::cli::kExitUsage;
  }
  if (options.version) {
    tv::console::WriteOutput(tv::cli::VersionText());
    return 0;
  }
  if (options.help) {
    tv::console::WriteOutput(tv::cli::UsageText());
    return 0;
  }
  return tv::cli::RunDownloadCommand(options);
}
