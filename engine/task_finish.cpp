// Finalisation of a task by its last worker.
#include "engine/task_finish.h"

#include <mutex>

#include "engine/download_worker.h"
#include "engine/task_file.h"
#include "engine/task_paths.h"
#include "platform/files.h"
#include "platform/host_services.h"

namespace tv {
namespace {

void RetireTaskFile(TaskSlot& slot, const std::string& path) {
  std::lock_guard lock(slot.fileMutex);
  slot.taskFileRetired = true;
  files::DeleteFile(TaskFilePath(path));
}

void SaveElapsed(TaskSlot& slot) {
  const std::int32_t start = slot.task.startTime.load();
  // A start time of 0 or less means the run never started and gives 0; otherwise it is the clock
  // difference, e.g. start 100 and clock 160 give 60.
  slot.task.elapsed = start > 0 ? EngineClock() - start : 0;
}

void FinishPaused(TaskId id, TaskSlot& slot) {
  SaveElapsed(slot);
  WriteTaskFile(TaskFilePath(TaskLocalPath(id)), id);
  // The outcome is set before ReleaseTask, which turns an outcome into Failed only while it is
  // still None, so Paused survives the release.
  slot.outcome = TaskOutcome::Paused;
  NotifyStatus(id, TaskStatus::Paused, "下载被暂停");
  ReleaseTask(id);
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
    // Each segment must be whole, and start and end are inclusive, so [100,199] needs done 100;
    // the sum must also equal fileSize, e.g. segments [0,99] and [100,199] pass only for a
    // 200-byte file, and with no segments only a zero size passes.
    if (segment.done.load() != segment.end - segment.start + 1) return false;
    sum += segment.done.load();
  }
  return sum == slot.task.fileSize.load();
}

void FinishCompleted(TaskId id, TaskSlot& slot) {
  PumpingWait(30);
  const std::string path = TaskLocalPath(id);
  // A local path without the "!BT" suffix is the target itself, so there is nothing to rename and
  // no task file is retired.
  if (IsPartialPath(path)) {
    const std::string finalPath = TargetPath(path);
    // One atomic rename over whatever is there: the user's older file stays whole until
    // the new one takes its place.
    if (!files::ReplaceFile(path, finalPath)) {
      // The download is whole but not in place: keep it resumable rather than claim success.
      slot.task.state = StateValue(TaskState::Failed);
      WriteTaskFile(TaskFilePath(path), id);
      slot.outcome = TaskOutcome::Failed;
      NotifyStatus(id, TaskStatus::Error, "下载完成，但无法把文件改名为：" + finalPath);
      ReleaseTask(id);
      return;
    }
    // The retired flag is set under fileMutex before the delete, so a task-file write already
    // under way ends first and any later write finds the task retired instead of recreating the
    // file.
    RetireTaskFile(slot, path);
  }
  ReportProgress(id);
  slot.outcome = TaskOutcome::Completed;
  NotifyStatus(id, TaskStatus::Finished, "下载完毕");
  ReleaseTask(id);
}

// The partial file holds bytes of another version: they can never be resumed.
void DiscardChangedDownload(TaskSlot& slot, const std::string& path) {
  // The task file goes before the data file; the stored validators and every progress counter are
  // then cleared so nothing of the old version carries into the restart.
  files::DeleteFile(TaskFilePath(path));
  files::DeleteFile(path);
  std::lock_guard lock(slot.mutex);
  slot.etag.clear();
  slot.lastModified.clear();
  for (auto& segment : slot.task.segments) segment.done = 0;
  slot.task.downloaded = 0;
  slot.task.fileSize = 0;
  slot.resourceChanged = false;
}

void FinishChanged(TaskId id, TaskSlot& slot) {
  const std::string path = TaskLocalPath(id);
  DiscardChangedDownload(slot, path);
  bool again;
  {
    std::lock_guard lock(slot.mutex);
    // Restarts are capped by kMaxFreshRestarts: once freshRestarts has reached it the task fails
    // instead of starting over.
    again = slot.freshRestarts < kMaxFreshRestarts;
    if (again) ++slot.freshRestarts;
  }
  if (!again) {
    slot.task.state = StateValue(TaskState::Failed);
    slot.outcome = TaskOutcome::Failed;
    NotifyStatus(id, TaskStatus::Error, "服务器上的文件在下载期间一再更改,无法下载,请稍后再试");
    ReleaseTask(id);
    return;
  }
  NotifyStatus(id, TaskStatus::Progress, "服务器上的文件已更改,重新开始下载...");
  slot.task.elapsed = 0;
  slot.task.startTime = 0;
  slot.task.liveWorkers = 0;
  slot.probeCancel.Reset();
  // A pause that came meanwhile stands; the discarded files leave nothing to save.
  std::int32_t state = slot.task.state.load();
  // The loop ends when the state is swapped to Starting or is found to be PauseRequested;
  // compare_exchange_weak reloads state on each failed try, spurious ones included.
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
    // finalising is cleared only after the state has become Starting, just before worker 1 is
    // launched again.
    slot.finalising = false;
  }
  if (!StartWorkerThread(id, 1)) {
    slot.task.state = StateValue(TaskState::Failed);
    NotifyStatus(id, TaskStatus::Error, "创建下载线程失败");
    ReleaseTask(id);
  }
}

}  // namespace

void FinishTask(TaskId id) {
  TaskSlot* slot = FindSlot(id);
  if (!slot) return;
  {
    std::lock_guard lock(slot->mutex);
    if (slot->stopRequested.load()) return;
    slot->finalising = true;
  }
  const std::int32_t state = slot->task.state.load();
  // A pause wins over a fresh start: the saved validators make the next run find the
  // change again.
  if (state == StateValue(TaskState::PauseRequested)) {
    FinishPaused(id, *slot);
  } else if (slot->resourceChanged.load()) {
    FinishChanged(id, *slot);
  } else if (state == StateValue(TaskState::Failed) || !AllSegmentsDone(*slot)) {
    FinishFailed(id, *slot);
  } else {
    FinishCompleted(id, *slot);
  }
}

TaskOutcome DownloadEngine::LastOutcome(TaskId id) {
  TaskSlot* slot = FindSlot(id);
  // An id outside the table gives None.
  return slot ? slot->outcome.load() : TaskOutcome::None;
}

std::int32_t DownloadEngine::LiveWorkers(TaskId id) {
  TaskSlot* slot = FindSlot(id);
  // Unknown ids report 0 live workers.
  return slot ? slot->task.liveWorkers.load() : 0;
}

}  // namespace tv
