// The engine-wide task table and the services the engine parts share: status
// notification, the once-a-second progress report and slot release.
#include "engine/task_table.h"

#include <cmath>

#include "engine/progress.h"
#include "engine/task_file.h"
#include "engine/task_paths.h"

namespace tv {

EngineState& Engine() {
  // The state is allocated on the first call and never deleted, so no destructor runs for it at
  // program exit.
  static EngineState* state = new EngineState;
  return *state;
}

TaskSlot* FindSlot(TaskId id) {
  EngineState& engine = Engine();
  // Ids are 1-based: with taskCount 4, ids 1 to 4 map to slots[0] to slots[3], and 0 or 5 give
  // null.
  if (id == 0 || id > engine.taskCount.load()) return nullptr;
  return &engine.slots[id - 1];
}

TaskSlot* FindSlotOrReport(TaskId id, const char* message) {
  TaskSlot* slot = FindSlot(id);
  if (!slot) NotifyStatus(id, TaskStatus::Error, message);
  return slot;
}

std::string TaskLocalPath(TaskId id) {
  TaskSlot* slot = FindSlot(id);
  if (!slot) return {};
  std::lock_guard lock(slot->mutex);
  return slot->request.localPath;
}

void RecordFailure(TaskId id, FailureCause cause) {
  TaskSlot* slot = FindSlot(id);
  if (!slot) return;
  std::lock_guard lock(slot->mutex);
  // A cause that is already permanent is kept; any other cause is overwritten by the newest
  // report.
  if (!slot->failure.Permanent()) slot->failure = std::move(cause);
}

void NotifyStatus(TaskId id, std::int32_t code, const std::string& message) {
  if (id == 0) return;
  EngineState& engine = Engine();
  StatusCallback callback;
  {
    std::lock_guard lock(engine.callbackMutex);
    // The callback is taken into a local under callbackMutex and called only after the lock is
    // released.
    callback = engine.statusCallback;
  }
  if (!callback) return;
  // kNoTask reports are tied to no slot and go out with an empty path.
  if (id == kNoTask) {
    callback(kNoTask, code, std::string(), message);
    return;
  }
  // Any other id must name a slot in the table, or nothing is sent.
  if (!FindSlot(id)) return;
  callback(id, code, TaskLocalPath(id), message);
}

void ReportProgress(TaskId id) {
  TaskSlot* slot = FindSlot(id);
  if (!slot) return;
  EngineState& engine = Engine();
  const std::int32_t now = EngineClock();

  float total = 0.0f;
  const int count = engine.taskCount.load();
  for (int i = 0; i < count; ++i) {
    TaskRecord& other = engine.slots[i].task;
    // Only tasks with live workers add to the engine-wide speed total.
    if (other.liveWorkers.load() > 0) {
      total += static_cast<float>(TaskSpeed(other.downloaded.load(), other.startTime.load(), now));
    }
  }
  // A total that is zero within float tolerance is reported as -1.
  if (std::fabs(total) <= 0.0000001f) total = -1.0f;

  TaskRecord& task = slot->task;
  const std::int64_t fileSize = task.fileSize.load();
  const std::int64_t downloaded = task.downloaded.load();
  const float percent = static_cast<float>(TaskPercent(downloaded, fileSize));
  // TaskFileTick decides from the percentage whether this report also saves the task file.
  if (TaskFileTick(percent)) WriteTaskFile(TaskFilePath(TaskLocalPath(id)), id);
  const float speed = static_cast<float>(TaskSpeed(downloaded, task.startTime.load(), now));

  ProgressCallback callback;
  {
    std::lock_guard lock(engine.callbackMutex);
    callback = engine.progressCallback;
  }
  if (callback) callback(id, fileSize, downloaded, speed, percent, total);
}

void ProgressTick() {
  const int count = Engine().taskCount.load();
  for (int id = 1; id <= count; ++id) {
    TaskRecord& task = Engine().slots[id - 1].task;
    const std::int32_t state = task.state.load();
    if (state == StateValue(TaskState::Downloading) ||
        (state == StateValue(TaskState::Failed) && task.liveWorkers.load() > 0)) {
      ReportProgress(static_cast<TaskId>(id));
    }
  }
}

}  // namespace tv
