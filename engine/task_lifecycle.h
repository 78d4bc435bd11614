// Every transition of a task's life in one place: launch, continue, pause saved,
// failure, completion, a fresh start after the resource changed, and release. Workers
// report the end of their share through the callback they were started with, so they
// never reach into this file.
#pragma once

#include <string>

#include "engine/download_worker.h"
#include "engine/task_table.h"
#include "platform/files.h"

namespace tv {

// A new task in `slot`: the request, the claim on its files, fresh counters and flags.
void PrepareLaunch(TaskSlot& slot, const DownloadRequest& request, files::FileLock claim);
// A paused task taken up again with the request it had and a new claim on its files.
void PrepareContinue(TaskSlot& slot, const DownloadRequest& request, files::FileLock claim);
// Starts worker 1 of the task; a task that cannot start fails.
void StartTask(TaskId id);
// Saves the task file of a paused task, reports the pause and frees the slot.
void SavePaused(TaskId id);
// State 98, `message` with `code`, and the slot freed.
void FailTask(TaskId id, TaskStatus code, const std::string& message);
// Frees the slot: the request's texts, counters, progress, version and claim go.
void ReleaseTask(TaskId id);
// The callback workers are started with: the one whose end brings the task's
// live-worker count to zero finishes the task (completion, pause, failure or a fresh
// start); a worker that ends the task before any share began only frees the slot.
void OnWorkerEnd(TaskId id, WorkerEnd end);

}  // namespace tv
