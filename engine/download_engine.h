// The download engine's public face: the request record, the two callbacks, the state
// and status codes, and the engine object with its twenty operations in slot order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/inet_transfer.h"
#include "platform/ui.h"

namespace tv {

// A task's ID is its 1-based slot number; 255 also stands for "no task".
using TaskId = std::uint8_t;
inline constexpr TaskId kNoTask = 255;
inline constexpr int kMaxTasks = 255;

// What a caller hands to BT_Download. The engine copies it; the caller's record is
// never changed. Texts are GBK.
struct DownloadRequest {
  std::string url;
  std::string referer;           // blank becomes "/"
  std::string localPath;         // the file to create
  std::int32_t blockSize = 0;    // read size; below 10240 becomes 20480
  std::uint8_t threadCount = 0;  // 0 becomes 3, above 5 becomes 5
  std::string extraHeaders;      // appended as it stands to every range request
};

// Values of a task's state.
enum class TaskState : std::int32_t {
  Downloading = 2,
  PauseRequested = 4,
  Free = 90,
  Failed = 98,
  Starting = 99,
};

// Codes passed to the StatusCallback.
enum class TaskStatus : std::int32_t {
  Progress = 1,
  Downloading = 2,   // never sent by the engine; front ends read it as Progress
  Finished = 3,      // "下载完毕"
  Paused = 4,        // "下载被暂停"
  Continuing = 5,    // "继续下载,启动中..."
  Stopped = 6,       // "下载被停止！"
  WorkerInfo = 7,    // pausing, threads allotted, one thread finished
  SizeUnknown = 97,  // the size probe found no size
  Error = 98,
  Starting = 99,  // "任务启动中,任务ID：" + ID
};

// How a task's last run ended.
enum class TaskOutcome {
  None,       // still running, or never started
  Completed,  // the whole file is in place at the target path
  Paused,     // saved in its task file for a later resume
  Failed,     // saved where it could be; the cause went to the StatusCallback
  Stopped,    // ended by BT_Stop; its files are gone
  // Paused before any byte was saved (the size was not known yet): nothing to resume.
  Interrupted,
};

// Why a task's last run failed, for a front end that explains it. A cause that another
// try would meet again wins over a passing one; otherwise the latest is kept.
struct FailureCause {
  enum class Kind { None, Http, Network, LocalFile };
  Kind kind = Kind::None;
  int httpStatus = 0;                           // Http
  std::string httpReason;                       // Http: the server's reason phrase, if any
  inet::Failure network = inet::Failure::None;  // Network
  files::Error fileError = files::Error::None;  // LocalFile
  std::string path;                             // LocalFile: the file, GBK

  static FailureCause Http(int status, std::string reason) {
    FailureCause cause;
    cause.kind = Kind::Http;
    cause.httpStatus = status;
    cause.httpReason = std::move(reason);
    return cause;
  }
  static FailureCause Network(inet::Failure failure) {
    FailureCause cause;
    cause.kind = Kind::Network;
    cause.network = failure;
    return cause;
  }
  static FailureCause LocalFile(files::Error error, std::string path) {
    FailureCause cause;
    cause.kind = Kind::LocalFile;
    cause.fileError = error;
    cause.path = std::move(path);
    return cause;
  }
  // Another try would fail the same way: a client error other than 408 and 429 (the
  // server may serve a retry), or the local file.
  bool Permanent() const {
    return kind == Kind::LocalFile || (kind == Kind::Http && httpStatus >= 400 &&
                                       httpStatus < 500 && httpStatus != 408 && httpStatus != 429);
  }
};

// Once a second for every running task (on the UI thread), and once more from the
// finishing worker: ID, file size, bytes downloaded, this task's speed in KB/s, percent
// done, total speed of all running tasks in KB/s (-1 when that is zero).
using ProgressCallback =
    std::function<void(std::int32_t taskId, std::int64_t fileSize, std::int64_t downloaded,
                       float speed, float percent, float totalSpeed)>;
// Every change of a task's situation, on whichever thread raised it (UI or worker). The
// path is the task's current local path (the partial file's name while it runs; empty
// for task 255); both texts are valid only during the call.
using StatusCallback =
    std::function<void(std::int32_t taskId, std::int32_t code, const std::string& localPath,
                       const std::string& message)>;

// The id of the once-a-second progress timer on the window given to BT_初始化.
inline constexpr int kProgressTimerId = 0x4254;

// The engine object. Its task tables are engine-wide: every object sees the same tasks.
// Operations are called on the UI thread; none throws.
class DownloadEngine {
 public:
  DownloadEngine();
  ~DownloadEngine();                            // slot 0: destroy
  DownloadEngine(const DownloadEngine& other);  // slot 1: copy
  DownloadEngine& operator=(const DownloadEngine& other);

  // Slot 2. 1 when initialised (a second call changes nothing), 0 when a callback is
  // missing. Starts the progress timer on `window` through the installed UI.
  std::int32_t BT_初始化(ui::WindowHandle window, ProgressCallback progress, StatusCallback status,
                         bool encipherUrl = false);
  // Slot 3. Stops every task, waits for its workers, empties the tables and kills the
  // timer; nonzero when the timer was killed.
  std::int32_t BT_Shutdown(ui::WindowHandle window);
  // Slot 4. The task ID, or -1 (not initialised, resume failed, refused), -2 (malformed
  // address), -3 (already downloading into that path).
  std::int32_t BT_Download(const DownloadRequest& request);
  // Slot 5. True when a task of this process is starting or running for that target.
  bool BT_IsDownloading(const std::string& localPath);
  // Slot 6. Slots in the table, free ones included; 0 after BT_Shutdown.
  std::int32_t BT_GetTaskCount();
  // Slot 7. Tasks whose workers are transferring now.
  std::int32_t BT_GetDownloadingCount();
  // Slot 8. Asks the task's workers to save and end (blocked reads are aborted); false
  // for an unknown or free task.
  bool BT_Pause(TaskId id);
  // Slot 9. True while the slot holds a task; an unknown ID is reported as status 98.
  bool BT_TaskExists(TaskId id);
  // Slot 10. True for a task that is neither free nor waiting for its pause.
  bool BT_IsActive(TaskId id);
  // Slot 11. For a task whose pause is pending: waits for its workers to end, then
  // takes the download up again from its task file under the same ID.
  bool BT_Continue(TaskId id);
  // Slot 12. Loads the task file of `localPath` into slot `id` and launches it: `id`,
  // or -1 (status 98) when the task file is missing, altered or names another file.
  std::int32_t BT_Resume(const std::string& localPath, TaskId id, const std::string& url);
  // Slot 13. Asks the workers to end, waits for them, deletes the files, frees the slot.
  bool BT_Stop(TaskId id);
  void BT_StopAll();  // slot 14: BT_Stop for every task
  // Slot 15. Deletes the task's current file and its task file; false for a free slot
  // or when the file could not be deleted.
  bool BT_DeleteTaskFiles(TaskId id);
  // Slot 16. Starts worker 1 of the task (or saves a pending pause); a failure to start
  // is reported as status 98 and frees the slot.
  void BT_Launch(TaskId id);
  // Slot 17. The lowest free slot's ID, or -1 when none is free.
  std::int32_t BT_FindFreeTask();
  // Slots 18 and 19: the remote size in bytes, or -1.
  std::int64_t ProbeRemoteSize(const std::string& url, const std::string& referer);
  std::int64_t ProbeRemoteSizeCom(const std::string& url, const std::string& referer);

  // How the last run of task `id` ended; None while it runs or for an unknown ID. Kept
  // after the slot is freed, until the slot is taken again.
  TaskOutcome LastOutcome(TaskId id);
  // Why that run failed, as far as the engine knows; Kind::None when it did not fail or
  // the cause is unknown. Kept as long as LastOutcome.
  FailureCause LastFailure(TaskId id);
  // Workers of task `id` that have not yet finished their range; 0 for an unknown ID.
  std::int32_t LiveWorkers(TaskId id);

  bool initialised() const { return initialised_.load() != 0; }

 private:
  std::atomic<std::int32_t> initialised_{0};
};

}  // namespace tv
