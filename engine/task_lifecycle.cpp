// The transitions of a task's life. Whatever a transition resets, it resets through the
// task record's and slot's own reset methods, so a new field is reset in one place.
#include "engine/task_lifecycle.h"

#include <mutex>

#include "engine/download_worker.h"
#include "engine/task_file.h"
#include "engine/task_paths.h"
#include "platform/files.h"
#include "platform/host_services.h"

namespace tv {
namespace {

void SaveElapsed(TaskSlot& slot) {
  const std::int32_t start = slot.task.startTime.load();
  slot.task.elapsed = start > 0 ? EngineClock() - start : 0;
}

void FinishFailed(TaskId id, TaskSlot& slot) {
  slot.task.state = StateValue(TaskState::Failed);
  SaveElapsed(slot);
  WriteTaskFile(TaskFilePath(TaskLocalPath(id)), id);
  slot.outcome = TaskOutcome::Failed;
  NotifyStatus(id, TaskStatus::Error, "搜索不到资源,可能是网络不稳定造成的,请稍后再试");
  PumpingWait(30);
  ReleaseTask(id);
}

bool AllSegmentsDone(TaskSlot& slot) {
  std::lock_guard lock(slot.mutex);
  std::int64_t sum = 0;
  for (const auto& segment : slot.task.segments) {
    if (segment.done.load() != segment.end - segment.start + 1) return false;
    sum += segment.done.load();
  }
  return sum == slot.task.fileSize.load();
}

void FinishCompleted(TaskId id, TaskSlot& slot) {
  PumpingWait(30);
  const std::string path = TaskLocalPath(id);
  if (IsPartialPath(path)) {
    const std::string finalPath = TargetPath(path);
    // One atomic rename over whatever is there: the user's older file stays whole until
    // the new one takes its place.
    if (!files::ReplaceFile(path, finalPath)) {
      RecordFailure(id, FailureCause::LocalFile(files::LastError(), finalPath));
      // The download is whole but not in place: keep it resumable rather than claim success.
      slot.task.state = StateValue(TaskState::Failed);
      WriteTaskFile(TaskFilePath(path), id);
      slot.outcome = TaskOutcome::Failed;
      NotifyStatus(id, TaskStatus::Error, "下载完成，但无法把文件改名为：" + finalPath);
      ReleaseTask(id);
      return;
    }
    slot.RetireTaskFile();
    files::DeleteFile(TaskFilePath(path));
  }
  ReportProgress(id);
  slot.outcome = TaskOutcome::Completed;
  NotifyStatus(id, TaskStatus::Finished, "下载完毕");
  ReleaseTask(id);
}

// The partial file holds bytes of another version: they can never be resumed.
void DiscardChangedDownload(TaskSlot& slot, const std::string& path) {
  files::DeleteFile(TaskFilePath(path));
  files::DeleteFile(path);
  std::lock_guard lock(slot.mutex);
  slot.ForgetVersion();
  slot.task.ForgetProgress();
  slot.task.fileSize = 0;
  slot.resourceChanged = false;
}

void RestartChanged(TaskId id, TaskSlot& slot) {
  const std::string path = TaskLocalPath(id);
  DiscardChangedDownload(slot, path);
  bool again;
  {
    std::lock_guard lock(slot.mutex);
    again = slot.freshRestarts < kMaxFreshRestarts;
    if (again) ++slot.freshRestarts;
  }
  if (!again) {
    slot.outcome = TaskOutcome::Failed;
    FailTask(id, TaskStatus::Error, "服务器上的文件在下载期间一再更改,无法下载,请稍后再试");
    return;
  }
  NotifyStatus(id, TaskStatus::Progress, "服务器上的文件已更改,重新开始下载...");
  {
    std::lock_guard lock(slot.mutex);
    slot.task.ResetCounters();
  }
  slot.probeCancel.Reset();
  // A pause that came meanwhile stands; the discarded files leave nothing to save.
  std::int32_t state = slot.task.state.load();
  while (state != StateValue(TaskState::PauseRequested) &&
         !slot.task.state.compare_exchange_weak(state, StateValue(TaskState::Starting))) {
  }
  if (state == StateValue(TaskState::PauseRequested)) {
    slot.outcome = TaskOutcome::Interrupted;
    NotifyStatus(id, TaskStatus::Paused, "下载被暂停");
    ReleaseTask(id);
    return;
  }
  {
    std::lock_guard lock(slot.mutex);
    slot.finalising = false;
  }
  StartTask(id);
}

// The last worker of the task decides how it ended.
void FinishTask(TaskId id) {
  TaskSlot* slot = FindSlot(id);
  if (!slot) return;
  {
    std::lock_guard lock(slot->mutex);
    // BT_Stop is ending the task and cleans up itself.
    if (slot->stopRequested.load()) return;
    slot->finalising = true;
  }
  const std::int32_t state = slot->task.state.load();
  // A pause wins over a fresh start: the saved validators make the next run find the
  // change again.
  if (state == StateValue(TaskState::PauseRequested)) {
    SavePaused(id);
  } else if (slot->resourceChanged.load()) {
    RestartChanged(id, *slot);
  } else if (state == StateValue(TaskState::Failed) || !AllSegmentsDone(*slot)) {
    FinishFailed(id, *slot);
  } else {
    FinishCompleted(id, *slot);
  }
}

}  // namespace

void PrepareLaunch(TaskSlot& slot, const DownloadRequest& request, files::FileLock claim) {
  // The file lock comes first wherever both are taken (see WriteTaskFile).
  slot.ReopenTaskFile();
  std::lock_guard lock(slot.mutex);
  slot.request = request;
  if (slot.task.segments.empty()) slot.task.segments.resize(1);
  slot.task.ResetCounters();
  slot.ResetRunFlags();
  slot.ForgetVersion();
  slot.outputLock = std::move(claim);
}

void PrepareContinue(TaskSlot& slot, const DownloadRequest& request, files::FileLock claim) {
  {
    std::lock_guard lock(slot.mutex);
    slot.request = request;
    slot.outputLock = std::move(claim);
    slot.ResetRunFlags();
  }
  slot.ReopenTaskFile();
  slot.task.state = StateValue(TaskState::Starting);
}

void StartTask(TaskId id) {
  if (!StartWorkerThread(id, 1, OnWorkerEnd)) {
    FailTask(id, TaskStatus::Error, "创建下载线程失败");
  }
}

void SavePaused(TaskId id) {
  TaskSlot* slot = FindSlot(id);
  if (!slot) return;
  if (slot->streaming.load()) {
    // A body taken whole cannot be continued part way: the next run starts afresh.
    const std::string path = TaskLocalPath(id);
    if (IsPartialPath(path)) files::DeleteFile(path);
    slot->outcome = TaskOutcome::Interrupted;
    NotifyStatus(id, TaskStatus::Paused, "下载被暂停");
    ReleaseTask(id);
    return;
  }
  SaveElapsed(*slot);
  WriteTaskFile(TaskFilePath(TaskLocalPath(id)), id);
  slot->outcome = TaskOutcome::Paused;
  NotifyStatus(id, TaskStatus::Paused, "下载被暂停");
  ReleaseTask(id);
}

void FailTask(TaskId id, TaskStatus code, const std::string& message) {
  if (TaskSlot* slot = FindSlot(id)) slot->task.state = StateValue(TaskState::Failed);
  NotifyStatus(id, code, message);
  ReleaseTask(id);
}

void ReleaseTask(TaskId id) {
  TaskSlot* slot = FindSlot(id);
  if (!slot) return;
  std::lock_guard lock(slot->mutex);
  TaskRecord& task = slot->task;
  slot->request.url.clear();
  slot->request.referer.clear();
  slot->request.localPath.clear();
  slot->request.blockSize = 0;
  task.ResetCounters();
  task.ForgetProgress();
  slot->ForgetVersion();
  slot->outputLock.Unlock();
  // A task released without a word on how it ended did not complete.
  TaskOutcome none = TaskOutcome::None;
  slot->outcome.compare_exchange_strong(none, TaskOutcome::Failed);
  // Last, so that whoever sees the slot free sees it wholly released.
  task.state = StateValue(TaskState::Free);
}

void OnWorkerEnd(TaskId id, WorkerEnd end) {
  if (end == WorkerEnd::ShareEnded) {
    FinishTask(id);
  } else {
    ReleaseTask(id);
  }
}

TaskOutcome DownloadEngine::LastOutcome(TaskId id) {
  TaskSlot* slot = FindSlot(id);
  return slot ? slot->outcome.load() : TaskOutcome::None;
}

FailureCause DownloadEngine::LastFailure(TaskId id) {
  TaskSlot* slot = FindSlot(id);
  if (!slot || slot->outcome.load() != TaskOutcome::Failed) return {};
  std::lock_guard lock(slot->mutex);
  return slot->failure;
}

std::int32_t DownloadEngine::LiveWorkers(TaskId id) {
  TaskSlot* slot = FindSlot(id);
  return slot ? slot->task.liveWorkers.load() : 0;
}

}  // namespace tv
