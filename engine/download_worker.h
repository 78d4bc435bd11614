// The worker threads of a task: worker 1 learns the size, creates the partial file,
// partitions it and starts the others; every worker fetches its own byte range in
// blocks and writes each block at its offset; the last one to end finishes the task.
#pragma once

#include <cstdint>
#include <string>

#include "engine/download_engine.h"

namespace tv {

// Pause between starting two workers of a task: enough to spread the connection
// attempts, short enough that the last worker does not finish long after the first.
inline constexpr int kFanOutDelayMs = 20;
// Reads larger than this would only cost memory.
inline constexpr std::int32_t kMaxBlockSize = 16 * 1024 * 1024;
// Attempts of one connection in a row that bring no byte to the task before the worker
// gives its range up; a wait between them grows from 0.5 s to 4 s.
inline constexpr int kMaxConnectionRetries = 4;
// How often a task whose resource changed under it starts afresh by itself.
inline constexpr int kMaxFreshRestarts = 2;

// How a worker tells the task's owner that it ended.
enum class WorkerEnd {
  ShareEnded,     // its share of the task is over (the task's live-worker count dropped)
  TaskAbandoned,  // it ended the task before any share began; only the slot is left to free
};
using WorkerEndCallback = void (*)(TaskId id, WorkerEnd end);

// The thread routine; `parameter` is the worker's own text "taskId,workerIndex".
void DownloadWorker(std::string parameter, WorkerEndCallback onEnd);

// Starts worker `workerIndex` of task `id` on a new thread and records its handle; the
// worker and those it starts report their end to `onEnd`. False when no thread could be
// created.
bool StartWorkerThread(TaskId id, int workerIndex, WorkerEndCallback onEnd);

// The read size a worker uses for a task's block size: below 10240 gives 20480.
std::int32_t EffectiveBlockSize(std::int32_t blockSize);

// Waits until no thread of the task runs any more (handling UI events meanwhile on the
// UI thread) and joins them.
void ReapTaskThreads(TaskId id);

}  // namespace tv
