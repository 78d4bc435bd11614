// Steering a task after it started: pause, continue, resume, stop, and file deletion.
#include <mutex>

#include "common/text_routines.h"
#include "engine/download_engine.h"
#include "engine/download_worker.h"
#include "engine/task_file.h"
#include "engine/task_lifecycle.h"
#include "engine/task_paths.h"
#include "engine/task_table.h"
#include "platform/files.h"
#include "platform/inet.h"

namespace tv {
namespace {

// Ends blocked reads of the task's workers at once.
void AbortOpenRequests(TaskSlot& slot) {
  slot.probeCancel.Cancel();
  std::lock_guard lock(slot.mutex);
  for (inet::Request* request : slot.openRequests) request->Abort();
}

// Holds a slot for BT_Continue while its old workers end, so no other start takes it.
class SlotReservation {
 public:
  explicit SlotReservation(TaskSlot& slot) : slot_(slot) { slot_.reserved = true; }
  ~SlotReservation() { slot_.reserved = false; }

 private:
  TaskSlot& slot_;
};

}  // namespace

bool DownloadEngine::BT_Pause(TaskId id) {
  if (!BT_TaskExists(id)) return false;
  TaskSlot& slot = *FindSlot(id);
  std::int32_t state = slot.task.state.load();
  const std::int32_t pausing = StateValue(TaskState::PauseRequested);
  if (state == pausing) {
    NotifyStatus(id, TaskStatus::Paused, "下载被暂停");
    return true;
  }
  NotifyStatus(id, TaskStatus::WorkerInfo, "暂停中...");
  // Only a task that has not ended meanwhile takes the request.
  while (state != StateValue(TaskState::Free) && state != pausing &&
         !slot.task.state.compare_exchange_weak(state, pausing)) {
  }
  AbortOpenRequests(slot);
  return true;
}

bool DownloadEngine::BT_Continue(TaskId id) {
  if (!BT_TaskExists(id)) return false;
  if (BT_IsActive(id)) return true;
  TaskSlot& slot = *FindSlot(id);
  SlotReservation reservation(slot);
  DownloadRequest saved;
  {
    std::lock_guard lock(slot.mutex);
    saved = slot.request;
  }
  // The old workers save the paused task and free the slot; none may run beside new ones.
  ReapTaskThreads(id);
  // No worker was left to save the pause: save it here.
  if (slot.task.state.load() == StateValue(TaskState::PauseRequested)) BT_Launch(id);
  if (slot.outcome.load() == TaskOutcome::Completed) return true;
  const std::string path = TargetPath(saved.localPath);
  // Paused before its size was known: nothing was saved, so it starts again.
  const bool nothingSaved = slot.outcome.load() == TaskOutcome::Interrupted;
  if (!nothingSaved && !PathExists(PartialPath(path))) {
    FailTask(id, TaskStatus::Error, "继续下载失败，原因：文件不存在，可能被删除了！");
    return false;
  }
  // The claim on the files went with the pause; another run may have taken them since.
  files::FileLock claim;
  if (claim.TryLock(LockFilePath(PartialPath(path))) == files::FileLock::Result::Busy) {
    FailTask(id, TaskStatus::Error, kClaimedElsewhere + path);
    return false;
  }
  NotifyStatus(id, TaskStatus::Continuing, "继续下载,启动中...");
  saved.localPath = path;
  PrepareContinue(slot, saved, std::move(claim));
  if (nothingSaved) {
    BT_Launch(id);
    return true;
  }
  return BT_Resume(path, id, saved.url) == id;
}

std::int32_t DownloadEngine::BT_Resume(const std::string& localPath, TaskId id,
                                       const std::string& url) {
  if (!BT_IsActive(id)) {
    NotifyStatus(id, TaskStatus::Error, "断点持续失败，原因：任务状态不正常！");
    return -1;
  }
  TaskSlot& slot = *FindSlot(id);
  const std::string partial = PartialPath(localPath);
  // The file must describe this very file, however it was spelt then; a foreign name is
  // never written to.
  if (!ReadTaskFile(TaskFilePath(partial), id) || !files::SameEntry(TaskLocalPath(id), partial)) {
    FailTask(id, TaskStatus::Error, "断点持续失败，原因：配置文件不存在，或被改过！");
    return -1;
  }
  NotifyStatus(id, TaskStatus::Progress, "正在启动断点续传下载...");
  slot.task.startTime = EngineClock() - slot.task.elapsed.load();
  if (!PathExists(partial)) {
    FailTask(id, TaskStatus::Error, "断点续传下载失败，原因：文件不存在，可能被删除了！");
    return -1;
  }
  {
    std::lock_guard lock(slot.mutex);
    slot.request.url = url;
    slot.request.localPath = partial;  // the spelling the caller uses now
  }
  BT_Launch(id);
  return id;
}

bool DownloadEngine::BT_Stop(TaskId id) {
  TaskSlot* slot = FindSlotOrReport(id);
  if (!slot) return false;
  if (!BT_IsActive(id)) return true;
  {
    std::lock_guard lock(slot->mutex);
    slot->stopRequested = true;
  }
  AbortOpenRequests(*slot);
  ReapTaskThreads(id);
  // A worker may have finished the task just before the stop request reached it.
  if (slot->task.state.load() == StateValue(TaskState::Free)) return true;
  ReportProgress(id);
  const std::string path = TaskLocalPath(id);
  slot->RetireTaskFile();
  // Before its size is known a task has written nothing; the path it holds is then the
  // target, which may be the user's older file.
  if (IsPartialPath(path)) {
    files::DeleteFile(path);
    files::DeleteFile(TaskFilePath(path));
  }
  slot->outcome = TaskOutcome::Stopped;
  NotifyStatus(id, TaskStatus::Stopped, "下载被停止！");
  ReleaseTask(id);
  return true;
}

void DownloadEngine::BT_StopAll() {
  const int count = BT_GetTaskCount();
  for (int id = 1; id <= count; ++id) BT_Stop(static_cast<TaskId>(id));
}

bool DownloadEngine::BT_DeleteTaskFiles(TaskId id) {
  if (!FindSlotOrReport(id)) return false;
  const std::string path = TaskLocalPath(id);
  // A free slot names no files, and a task that has not yet made its partial file names
  // the target, which is not the task's to delete.
  if (!IsPartialPath(path)) return false;
  files::DeleteFile(TaskFilePath(path));
  return files::DeleteFile(path);
}

}  // namespace tv
