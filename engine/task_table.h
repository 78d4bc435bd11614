// The engine-wide task table: one slot per task holding the engine's copy of the request
// and the task's record, plus the services every engine part calls (status
// notification, progress report, slot release).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/download_engine.h"
#include "engine/progress.h"
#include "platform/files.h"
#include "web/size_probe.h"

namespace tv {

namespace inet {
class Request;
}

// One piece of a task's file: at first one per worker; a worker that runs out of work
// splits off the upper part of another's piece as a new one. Every field but `done` is
// guarded by the slot's mutex; `end` may move down while the owner reads.
struct SegmentRecord {
  std::int64_t start = 0;
  std::int64_t end = 0;               // inclusive
  std::atomic<std::int64_t> done{0};  // bytes from `start` on disk; only the owner adds
  int owner = 0;                      // the worker fetching it; 0 for none
  std::int64_t claimed = 0;           // the owner reads below this offset whatever happens to `end`
  double rate = 0;                    // the owner's recent bytes per second; 0 while unknown

  SegmentRecord() = default;
  SegmentRecord(std::int64_t s, std::int64_t e, std::int64_t d = 0) : start(s), end(e), done(d) {}
  SegmentRecord(const SegmentRecord& other) { *this = other; }
  SegmentRecord& operator=(const SegmentRecord& other) {
    start = other.start;
    end = other.end;
    done = other.done.load();
    owner = other.owner;
    claimed = other.claimed;
    rate = other.rate;
    return *this;
  }
  std::int64_t length() const { return end - start + 1; }
  bool complete() const { return done.load() >= length(); }
};

struct TaskRecord {
  // Layout guarded by the slot's mutex; a deque, so a worker's piece stays where it is
  // while others are split off.
  std::deque<SegmentRecord> segments;
  std::atomic<std::int32_t> state{0};      // a TaskState value
  std::vector<std::thread> threadHandles;  // guarded by the slot's mutex
  std::atomic<std::int32_t> liveWorkers{0};
  std::atomic<std::int32_t> startTime{0};
  std::atomic<std::int32_t> elapsed{0};
  std::atomic<std::int64_t> fileSize{0};
  std::atomic<std::int64_t> downloaded{0};
  // `segments` already lay out the whole file (read from the task file), so the
  // partition keeps them. Guarded by the slot's mutex.
  bool layoutReady = false;
  // Workers that had a checked answer and have not ended; guarded by the slot's mutex.
  int engaged = 0;

  // The counters of one run, back to a run that has not begun.
  void ResetCounters() {
    elapsed = 0;
    startTime = 0;
    fileSize = 0;
    downloaded = 0;
    liveWorkers = 0;
    layoutReady = false;
    engaged = 0;
  }
  // Nothing on disk counts any more. The caller holds the slot's mutex.
  void ForgetProgress() {
    for (auto& segment : segments) segment.done = 0;
    downloaded = 0;
    layoutReady = false;
  }
};

// One row of both tables. Texts, the segment layout, the thread list and the
// validators are guarded by `mutex`; counters are atomic.
struct TaskSlot {
  std::mutex mutex;
  DownloadRequest request;
  TaskRecord task;

  // Threads of this task that have not yet returned; a new launch waits for zero.
  std::atomic<int> threadsRunning{0};
  // Polled with the pause request after every block: BT_Stop is ending the task.
  std::atomic<bool> stopRequested{false};
  // The finishing worker has taken over the task (completion, pause or failure).
  bool finalising = false;
  // BT_Continue holds the slot while the old workers end, so nobody else takes it.
  std::atomic<bool> reserved{false};
  // The resource answered with another version than the one on disk.
  std::atomic<bool> resourceChanged{false};
  int freshRestarts = 0;  // automatic fresh starts after a change, per launch
  // The server ignores ranges: one connection takes the whole body, nothing can be
  // resumed, so no task file is written and a pause keeps nothing.
  std::atomic<bool> streaming{false};
  std::atomic<TaskOutcome> outcome{TaskOutcome::None};
  FailureCause failure;  // guarded by `mutex`; see RecordFailure
  // The version of the resource the partial file holds; empty when unknown.
  std::string etag;
  std::string lastModified;
  // Range requests under way, so a stop or pause can end a blocked read at once.
  std::vector<inet::Request*> openRequests;
  // Ends the size probe under way at once; reset at every launch.
  ProbeCancel probeCancel;
  // The task's claim on its files against other processes, from BT_Download (or
  // BT_Continue) until the slot is released.
  files::FileLock outputLock;

  // Serialises writes of the task file; once retired (completion, stop) no write
  // may recreate it.
  std::mutex fileMutex;
  bool taskFileRetired = false;

  // The flags of one run, back to a run that has not begun. The caller holds `mutex`.
  void ResetRunFlags() {
    stopRequested = false;
    finalising = false;
    resourceChanged = false;
    freshRestarts = 0;
    streaming = false;
    outcome = TaskOutcome::None;
    failure = {};
  }
  // The caller holds `mutex`.
  void ForgetVersion() {
    etag.clear();
    lastModified.clear();
  }
  // Lets the task file be written again (takes `fileMutex`).
  void ReopenTaskFile() {
    std::lock_guard lock(fileMutex);
    taskFileRetired = false;
  }
  // No write may recreate the task file any more (takes `fileMutex`).
  void RetireTaskFile() {
    std::lock_guard lock(fileMutex);
    taskFileRetired = true;
  }
};

// Engine-wide state: callbacks, the encipher flag, the table and the start guard.
struct EngineState {
  std::mutex callbackMutex;
  ProgressCallback progressCallback;
  StatusCallback statusCallback;
  std::atomic<bool> encipherUrl{false};

  std::unique_ptr<TaskSlot[]> slots{new TaskSlot[kMaxTasks]};
  std::atomic<int> taskCount{0};

  std::mutex startMutex;
  bool startInProgress = false;
  std::thread::id startThread;
};

// The single engine-wide state. Never destroyed, so workers still running at exit
// never touch freed memory.
EngineState& Engine();
// The slot of `id`, or nullptr when the ID is 0 or above the task count.
TaskSlot* FindSlot(TaskId id);
// FindSlot that reports an unknown ID as status 98 with `message`.
TaskSlot* FindSlotOrReport(TaskId id, const char* message = "任务ID错误！");

// Notes why the task is failing, for LastFailure: a permanent cause once noted stays.
void RecordFailure(TaskId id, FailureCause cause);

void NotifyStatus(TaskId id, std::int32_t code, const std::string& message);
inline void NotifyStatus(TaskId id, TaskStatus code, const std::string& message) {
  NotifyStatus(id, static_cast<std::int32_t>(code), message);
}
void ReportProgress(TaskId id);
// The progress timer's procedure.
void ProgressTick();

// The task's local path copy, read under its lock.
std::string TaskLocalPath(TaskId id);
inline std::int32_t StateValue(TaskState s) { return static_cast<std::int32_t>(s); }

}  // namespace tv
