// How a task's file is split into one byte range per worker: the worker count follows
// from the file size, the ranges from plain integer division.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/download_engine.h"

namespace tv {

struct ByteRange {
  std::int64_t start = 0;
  std::int64_t end = 0;  // inclusive
};

// 1 worker up to 100 KB, 2 up to 500 KB, 3 up to 2000 KB, above that the requested
// count (kept within 1..5 so that a damaged count can never divide by zero).
int ChooseWorkerCount(std::int64_t fileSize, int requested);
// N ranges of fileSize / N bytes each; the last one also takes the remainder.
std::vector<ByteRange> PartitionRanges(std::int64_t fileSize, int workers);

// The end of the single segment of a body whose length is not known before it ends.
inline constexpr std::int64_t kOpenEnd = INT64_MAX - 1;
// On the task table: the thread count becomes N, the count the size gives. The pieces are
// the N ranges, unless the task file already laid the file out (the pieces are then
// kept as read). Every unfinished piece up to N gets a worker, the first one worker 1;
// the live-worker count becomes that number of workers, which is notified as
// 7 "分配线程数量：" + count. The number of workers.
int PartitionSegments(TaskId id);

}  // namespace tv
