// The download run of terravane-dl on the engine.
#include "cli/download_command.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/console_report.h"
#include "cli/console_ui.h"
#include "cli/messages.h"
#include "engine/download_engine.h"
#include "engine/task_paths.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/files.h"

namespace tv::cli {
namespace {

enum class Attempt { Completed, Interrupted, NothingSaved, Failed, Refused, Busy };

// The exit status of a run refused because another run is downloading the same file.
constexpr int kBusyExit = 3;

Attempt RunAttempt(DownloadEngine& engine, ConsoleUi& ui, ConsoleReport& console,
                   const DownloadRequest& request) {
  console.StartAttempt();
  const std::int32_t id = engine.BT_Download(request);
  if (id == -3) return Attempt::Busy;
  if (id < 0) return Attempt::Refused;
  bool pauseSent = false;
  // The slot is free again once the task has ended, whichever way.
  while (engine.BT_TaskExists(static_cast<TaskId>(id))) {
    ui.RunFor(std::chrono::milliseconds(50));
    if (console::Interruption() && !pauseSent) {
      engine.BT_Pause(static_cast<TaskId>(id));
      pauseSent = true;
    }
  }
  switch (engine.LastOutcome(static_cast<TaskId>(id))) {
    case TaskOutcome::Completed:
      return Attempt::Completed;
    case TaskOutcome::Paused:
      return Attempt::Interrupted;
    case TaskOutcome::Stopped:
    case TaskOutcome::Interrupted:
      return Attempt::NothingSaved;
    case TaskOutcome::Failed:
    case TaskOutcome::None:
      break;
  }
  // A failure while the pause was on its way ends the run all the same.
  return pauseSent || console::Interruption() ? Attempt::Interrupted : Attempt::Failed;
}

int InterruptedExit() { return console::Interruption(); }

// The engine's request for the options; false when a text cannot be put into GBK.
bool BuildRequest(const Options& options, DownloadRequest& request, std::string& error) {
  bool ok = true, all = true;
  request.url = codepage::Utf8ToGbkText(options.url, &ok);
  all = all && ok;
  request.localPath = codepage::Utf8ToGbkText(options.output, &ok);
  all = all && ok;
  request.referer = codepage::Utf8ToGbkText(options.referer, &ok);
  all = all && ok;
  for (const auto& line : options.headers) {
    request.extraHeaders += codepage::Utf8ToGbkText(line, &ok) + "\r\n";
    all = all && ok;
  }
  request.threadCount = static_cast<std::uint8_t>(options.threads);
  request.blockSize = options.blockSize;
  if (!all) error = "the URL, file name, referrer or a header holds characters outside GBK";
  return all;
}

int Download(const Options& options, const DownloadRequest& request, ConsoleReport& console) {
  ConsoleUi ui;
  DownloadEngine engine;
  engine.BT_初始化(
      ConsoleUi::kWindow,
      [&](std::int32_t id, std::int64_t size, std::int64_t done, float, float, float) {
        console.Progress(size, done, engine.LiveWorkers(id));
      },
      [&](std::int32_t, std::int32_t code, const std::string&, const std::string& message) {
        console.Status(static_cast<TaskStatus>(code), message);
      });
  int exitCode = 1;
  for (int attempt = 0;; ++attempt) {
    const Attempt result = RunAttempt(engine, ui, console, request);
    if (result == Attempt::Completed) {
      exitCode = 0;
      break;
    }
    if (result == Attempt::Interrupted || result == Attempt::NothingSaved) {
      console.Say(result == Attempt::Interrupted
                      ? Tr("terravane-dl: paused; run the same command again to resume")
                      : Tr("terravane-dl: interrupted before any data arrived; nothing was saved"));
      exitCode = InterruptedExit();
      break;
    }
    if (result == Attempt::Busy) {
      console.Say("terravane-dl: " + console.ErrorText());
      exitCode = kBusyExit;
      break;
    }
    if (result == Attempt::Refused || attempt >= options.retries) {
      std::string text = "terravane-dl: " + console.ErrorText();
      if (result == Attempt::Refused &&
          files::EntryExists(TaskFilePath(PartialPath(request.localPath)))) {
        text +=
            "\n(the saved download cannot be taken up; --restart discards it and starts afresh)";
      }
      console.Say(text);
      break;
    }
    const int wait = std::min(attempt + 1, 5);
    if (!options.quiet) console.Say(Tr("terravane-dl: retrying in %s s...", std::to_string(wait)));
    for (int i = 0; i < wait * 20 && !console::Interruption(); ++i)
      ui.RunFor(std::chrono::milliseconds(50));
    if (console::Interruption()) {
      exitCode = InterruptedExit();  // nothing runs; the task file is already saved
      break;
    }
  }
  engine.BT_Shutdown(ConsoleUi::kWindow);
  return exitCode;
}

}  // namespace

int RunDownloadCommand(const Options& given) {
  Options options = given;
  if (options.output.empty()) {
    options.output = FileNameFromUrl(options.url);
    if (options.output.empty()) {
      std::fputs(Tr("terravane-dl: the URL names no file; say where to save it with -o FILE\n"),
                 stderr);
      return 1;
    }
  }
  DownloadRequest request;
  std::string error;
  if (!BuildRequest(options, request, error)) {
    std::fprintf(stderr, "terravane-dl: %s\n", error.c_str());
    return 1;
  }
  if (options.restart) {
    // Only files no other run holds are discarded.
    const std::string partial = PartialPath(request.localPath);
    files::FileLock claim;
    if (claim.TryLock(LockFilePath(partial)) == files::FileLock::Result::Busy) {
      std::fprintf(stderr, "terravane-dl: %s\n",
                   codepage::GbkToUtf8(kClaimedElsewhere + request.localPath).c_str());
      return kBusyExit;
    }
    files::DeleteFile(partial);
    files::DeleteFile(TaskFilePath(partial));
  }
  console::CatchInterrupts();
  ConsoleReport console(options.quiet);
  return Download(options, request, console);
}

}  // namespace tv::cli
