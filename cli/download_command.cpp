// The download run of terravane-dl on the engine.
#include "cli/download_command.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/console_report.h"
#include "cli/console_ui.h"
#include "cli/failure_text.h"
#include "cli/messages.h"
#include "engine/download_engine.h"
#include "engine/task_paths.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/inet.h"

namespace tv::cli {
namespace {

enum class Attempt { Completed, Interrupted, NothingSaved, Failed, Refused, Malformed, Busy };

struct AttemptEnd {
  Attempt result;
  FailureCause cause;  // for Failed
};

AttemptEnd RunAttempt(DownloadEngine& engine, ConsoleUi& ui, ConsoleReport& console,
                      const DownloadRequest& request) {
  console.StartAttempt();
  const std::int32_t id = engine.BT_Download(request);
  if (id == -3) return {Attempt::Busy, {}};
  if (id == -2) return {Attempt::Malformed, {}};
  if (id < 0) return {Attempt::Refused, {}};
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
      return {Attempt::Completed, {}};
    case TaskOutcome::Paused:
      return {Attempt::Interrupted, {}};
    case TaskOutcome::Stopped:
    case TaskOutcome::Interrupted:
      return {Attempt::NothingSaved, {}};
    case TaskOutcome::Failed:
    case TaskOutcome::None:
      break;
  }
  // A failure while the pause was on its way ends the run all the same.
  if (pauseSent || console::Interruption()) return {Attempt::Interrupted, {}};
  return {Attempt::Failed, engine.LastFailure(static_cast<TaskId>(id))};
}

int InterruptedExit() { return console::Interruption(); }

// An address the engine can fetch: http:// or https:// (any case) and a host, or no
// scheme at all, which means http://.
bool IsHttpUrl(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return !url.empty() && url.front() != '/';
  std::string name = url.substr(0, scheme);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const size_t host = scheme + 3;
  return (name == "http" || name == "https") && host < url.size() && url[host] != '/' &&
         url[host] != ':';
}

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
  if (!all) error = Tr("the URL, file name, referrer or a header holds characters outside GBK");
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
  int exitCode = kExitNetwork;
  for (int attempt = 0;; ++attempt) {
    const AttemptEnd end = RunAttempt(engine, ui, console, request);
    if (end.result == Attempt::Completed) {
      exitCode = kExitDone;
      break;
    }
    if (end.result == Attempt::Interrupted || end.result == Attempt::NothingSaved) {
      console.Say(end.result == Attempt::Interrupted
                      ? Tr("terravane-dl: paused; run the same command again to resume")
                      : Tr("terravane-dl: interrupted before any data arrived; nothing was saved"));
      exitCode = InterruptedExit();
      break;
    }
    if (end.result == Attempt::Busy) {
      console.Say(
          "terravane-dl: " + console.ErrorText() + "\n" +
          Tr("terravane-dl: another run is downloading %s; it is left alone", options.output));
      exitCode = kExitHeld;
      break;
    }
    if (end.result == Attempt::Malformed) {
      console.Say("terravane-dl: " + console.ErrorText() + "\n" +
                  Tr("terravane-dl: not a valid http:// or https:// URL: %s", options.url));
      exitCode = kExitUsage;
      break;
    }
    const std::string reason = CauseText(end.cause);
    const std::string reasonLine = reason.empty() ? "" : "\nterravane-dl: " + reason;
    if (end.result == Attempt::Refused) {
      std::string text = "terravane-dl: " + console.ErrorText();
      // The engine takes a saved download up by itself; refusing it means the task file
      // cannot be used.
      if (files::EntryExists(TaskFilePath(PartialPath(request.localPath)))) {
        text += "\n" + std::string(Tr("(the saved download cannot be taken up; --restart "
                                      "discards it and starts afresh)"));
        exitCode = kExitLocal;
      }
      console.Say(text);
      break;
    }
    // A permanent cause would only meet the server or the disk the same way again.
    if (end.cause.Permanent() || attempt >= options.retries) {
      console.Say("terravane-dl: " + console.ErrorText() + reasonLine);
      exitCode = FailureExit(end.cause);
      break;
    }
    const int wait = RetryDelaySeconds(attempt);
    if (!options.quiet) {
      console.Say((reason.empty() ? "" : "terravane-dl: " + reason + "\n") +
                  Tr("terravane-dl: retrying in %s s...", std::to_string(wait)));
    }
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
  if (!IsHttpUrl(options.url)) {
    console::WriteError(Tr("terravane-dl: not a valid http:// or https:// URL: %s", options.url) +
                        "\n");
    return kExitUsage;
  }
  if (options.output.empty()) {
    options.output = FileNameFromUrl(options.url);
    if (options.output.empty()) {
      console::WriteError(
          Tr("terravane-dl: the URL names no file; say where to save it with -o FILE\n"));
      return kExitUsage;
    }
  }
  DownloadRequest request;
  std::string error;
  if (!BuildRequest(options, request, error)) {
    console::WriteError("terravane-dl: " + error + "\n");
    return kExitUsage;
  }
  if (options.restart) {
    // Only files no other run holds are discarded.
    const std::string partial = PartialPath(request.localPath);
    files::FileLock claim;
    if (claim.TryLock(LockFilePath(partial)) == files::FileLock::Result::Busy) {
      console::WriteError(
          "terravane-dl: " + codepage::GbkToUtf8(kClaimedElsewhere + request.localPath) + "\n" +
          Tr("terravane-dl: another run is downloading %s; it is left alone", options.output) +
          "\n");
      return kExitHeld;
    }
    files::DeleteFile(partial);
    files::DeleteFile(TaskFilePath(partial));
  }
  if (options.timeoutSeconds > 0) {
    const std::chrono::milliseconds limit(options.timeoutSeconds * 1000LL);
    inet::SetTimeouts({limit, limit});
  }
  console::CatchInterrupts();
  ConsoleReport console(options.quiet);
  return Download(options, request, console);
}

}  // namespace tv::cli
