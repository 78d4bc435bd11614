// The partition step of a task: worker count and byte ranges.
#include "engine/partition.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "engine/task_table.h"

namespace tv {

// Only the size decides up to 2000 KB; above that, `requested` is clamped. For example, 300000
// bytes gives kb 292 and so 2 workers. A negative (unknown) size falls into the first case and
// gives 1.
int ChooseWorkerCount(std::int64_t fileSize, int requested) {
  const std::int64_t kb = fileSize / 1024;
  if (kb <= 100) return 1;
  if (kb <= 500) return 2;
  if (kb <= 2000) return 3;
  return std::clamp(requested, 1, 5);
}

// With 10 bytes and 3 workers, `per` is 3 and the ranges are 0-2, 3-5 and 6-9. A worker count
// below 1 or a negative size yields no ranges at all.
std::vector<ByteRange> PartitionRanges(std::int64_t fileSize, int workers) {
  std::vector<ByteRange> ranges;
  if (workers < 1 || fileSize < 0) return ranges;
  const std::int64_t per = fileSize / workers;
  for (int i = 1; i <= workers; ++i) {
    ByteRange range;
    range.start = per * (i - 1);
    range.end = (i < workers) ? per * i - 1 : fileSize - 1;
    ranges.push_back(range);
  }
  return ranges;
}

int PartitionSegments(TaskId id) {
  TaskSlot* slot = FindSlot(id);
  if (!slot) return 0;
  int workers = 1;
  {
    std::lock_guard lock(slot->mutex);
    const std::int64_t fileSize = slot->task.fileSize.load();
    // A streamed task always gets one connection, whatever its size.
    const int n =
        slot->streaming.load() ? 1 : ChooseWorkerCount(fileSize, slot->request.threadCount);
    // Stored so that a later partition of the same size, such as the task file's snapshot,
    // rebuilds the same ranges.
    slot->request.threadCount = static_cast<std::uint8_t>(n);
    auto& pieces = slot->task.segments;
    // A layout already read from the task file is kept; a streamed task is laid out afresh on
    // every call.
    if (!slot->task.layoutReady || slot->streaming.load()) {
      pieces.clear();
      if (fileSize < 0) {  // a length nobody named: the one piece ends where the body does
        pieces.emplace_back(0, kOpenEnd);
      } else {
        for (const auto& r : PartitionRanges(fileSize, n)) pieces.emplace_back(r.start, r.end);
      }
    }
    slot->task.layoutReady = true;
    slot->task.engaged = 0;
    // Workers take the unfinished pieces in file order; the rest wait to be taken over.
    std::vector<SegmentRecord*> open;
    for (auto& p : pieces) {
      p.owner = 0;
      p.rate = 0;
      // The claim restarts at the first byte of the piece that is not yet done.
      p.claimed = p.start + p.done.load();
      if (!p.complete()) open.push_back(&p);
    }
    std::sort(open.begin(), open.end(),
              [](const SegmentRecord* a, const SegmentRecord* b) { return a->start < b->start; });
    // At least 1 even when every piece is complete, and never more than the open pieces. For
    // example, 3 workers with 2 open pieces run 2.
    workers = std::max(1, std::min<int>(n, static_cast<int>(open.size())));
    // Owners 1 to `workers` go to the lowest open pieces in file order; the rest keep owner 0,
    // which TakeWork hands out whole.
    for (int k = 0; k < workers && k < static_cast<int>(open.size()); ++k) open[k]->owner = k + 1;
  }
  slot->task.liveWorkers = workers;
  NotifyStatus(id, TaskStatus::WorkerInfo, "分配线程数量：" + std::to_string(workers));
  return workers;
}

}  // namespace tv
