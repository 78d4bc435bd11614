// One worker thread of a task: size phase, partition, range request, fan-out, transfer.
#include "engine/download_worker.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "common/text_routines.h"
#include "engine/output_file.h"
#include "engine/partition.h"
#include "engine/segment_connection.h"
#include "engine/task_paths.h"
#include "engine/task_table.h"
#include "platform/host_services.h"
#include "web/size_probe.h"

namespace tv {
namespace {

// A pause or stop was asked for, or another worker found the resource changed: the
// worker ends quietly after the block it holds.
bool Interrupted(TaskSlot& slot) {
  return slot.stopRequested.load() || slot.resourceChanged.load() ||
         slot.task.state.load() == StateValue(TaskState::PauseRequested);
}

constexpr size_t kReadSlice = 64 * 1024;

class Worker {
 public:
  Worker(TaskId id, int index, TaskSlot& slot, WorkerEndCallback onEnd)
      : id_(id), index_(index), slot_(slot), onEnd_(onEnd) {}
  ~Worker() { CloseSegmentConnection(connection_); }
  void Run();

 private:
  bool SizePhase();
  bool EndIfInterrupted();
  bool Connect();
  // Opens the connection and asks for the rest of the range, again after a wait while
  // the server is busy or unreachable. False when the worker must end: failed (the state
  // and message are set) or interrupted.
  bool OpenRange(int& attempt);
  // Waits before another attempt; false when the attempts are used up or the task is
  // interrupted. The count starts again whenever the task gained bytes meanwhile.
  bool WaitToRetry(int& attempt);
  void FanOut();
  void Transfer();
  enum class ReadEnd { Done, Stopped, Broken, Failed };
  ReadEnd ReadBlocks(files::File& file);
  bool FillBlock(char* buffer, size_t want, size_t& got);
  void Fail(const std::string& message);
  // Ends this worker's share of the task (and, before the fan-out, that of the workers
  // it has not started); the one that brings the count to zero finishes the task.
  void EndShare();
  void Notify(TaskStatus code, const std::string& text) { NotifyStatus(id_, code, text); }

  const TaskId id_;
  const int index_;
  TaskSlot& slot_;
  const WorkerEndCallback onEnd_;
  std::string name_;   // worker number as text
  int unstarted_ = 0;  // workers 2..N that worker 1 has yet to start
  bool fannedOut_ = false;
  SegmentConnection connection_;
  std::int64_t start_ = 0, end_ = 0;
  std::int32_t blockSize_ = 0;
};

void Worker::Run() {
  name_ = std::to_string(index_);
  if (slot_.stopRequested.load()) return;
  if (index_ == 1 && !SizePhase()) return;
  if (slot_.stopRequested.load()) return;
  if (slot_.task.liveWorkers.load() == 0) {
    PartitionSegments(id_);
    unstarted_ = slot_.task.liveWorkers.load() - 1;
  }
  {
    std::lock_guard lock(slot_.mutex);
    if (index_ > static_cast<int>(slot_.task.segments.size())) return;
    const SegmentRecord& segment = slot_.task.segments[index_ - 1];
    start_ = segment.start;
    end_ = segment.end;
    blockSize_ = EffectiveBlockSize(slot_.request.blockSize);
  }
  if (!Connect()) return;
  if (index_ == 1) FanOut();
  Transfer();
}

bool Worker::SizePhase() {
  std::string url, referer, path;
  {
    std::lock_guard lock(slot_.mutex);
    url = slot_.request.url;
    referer = slot_.request.referer;
    path = slot_.request.localPath;
  }
  if (slot_.task.fileSize.load() >= 1 && PathExists(path)) return true;
  if (EndIfInterrupted()) return false;
  Notify(TaskStatus::Progress, "正在获取文件大小...");
  const RemoteResource resource = ProbeRemoteResource(url, referer, &slot_.probeCancel);
  if (EndIfInterrupted()) return false;
  const std::int64_t size = resource.size;
  slot_.task.fileSize = size;
  if (!resource.found) {
    RecordFailure(id_, resource.status > 0 ? FailureCause::Http(resource.status, resource.reason)
                                           : FailureCause::Network(resource.failure));
    slot_.task.state = StateValue(TaskState::Failed);
    Notify(TaskStatus::SizeUnknown, "获取文件大小出错,无法下载,请检查该资源是否有效");
    onEnd_(id_, WorkerEnd::TaskAbandoned);
    return false;
  }
  Notify(TaskStatus::Progress, "获取文件大小成功,正在创建文件...");
  if (!IsPartialPath(path)) path = PartialPath(path);
  {
    std::lock_guard lock(slot_.mutex);
    slot_.request.localPath = path;
  }
  if (!resource.ranges) {
    slot_.streaming = true;
    Notify(TaskStatus::Progress, "服务器不支持断点续传,将用一个连接下载整个文件,暂停后需从头下载");
  }
  // A file left at the partial name is kept only when it already has the size.
  if (!resource.ranges || files::FileSize(path) != size) {
    const int created = CreatePartialFile(path, std::max<std::int64_t>(size, 0));
    if (created != 1) {
      RecordFailure(id_, FailureCause::LocalFile(
                             created == -2 ? files::Error::NoSpace : files::LastError(), path));
      slot_.task.state = StateValue(TaskState::Failed);
      Notify(TaskStatus::Error, (created == -2 ? "创建文件失败,磁盘空间不足,文件大小为："
                                               : "创建文件失败,文件大小为：") +
                                    std::to_string(size) + "\r\n文件名：" + path);
      onEnd_(id_, WorkerEnd::TaskAbandoned);
      return false;
    }
    Notify(TaskStatus::Progress, "创建文件成功,准备下载中...");
  }
  return true;
}

// Before the size is known nothing is on disk: a pause ends the task with nothing to
// save, a stop is left to BT_Stop.
bool Worker::EndIfInterrupted() {
  if (slot_.stopRequested.load()) return true;
  if (slot_.task.state.load() != StateValue(TaskState::PauseRequested)) return false;
  slot_.outcome = TaskOutcome::Interrupted;
  Notify(TaskStatus::Paused, "下载被暂停");
  onEnd_(id_, WorkerEnd::TaskAbandoned);
  return true;
}

bool Worker::Connect() {
  const SegmentRecord& segment = slot_.task.segments[index_ - 1];
  std::int32_t zero = 0;
  if (start_ + segment.done.load() > end_) {  // a finished segment needs no request
    slot_.task.startTime.compare_exchange_strong(zero, EngineClock());
    return true;
  }
  int attempt = 0;
  if (!OpenRange(attempt)) {
    EndShare();
    return false;
  }
  Notify(TaskStatus::Progress, "请求数据成功，线程ID：" + name_);
  slot_.task.startTime.compare_exchange_strong(zero, EngineClock());
  return true;
}

bool Worker::OpenRange(int& attempt) {
  const SegmentRecord& segment = slot_.task.segments[index_ - 1];
  for (;;) {
    const std::int64_t from = start_ + segment.done.load();
    if (!OpenSegmentConnection(id_, connection_)) {
      Notify(TaskStatus::Error, "请求连接失败，线程ID：" + name_);
      return false;
    }
    Notify(TaskStatus::Progress, "请求连接成功，正在请求数据，线程ID：" + name_);
    const RangeResult result =
        slot_.streaming.load()
            ? SendWholeRequest(connection_, id_, end_ == kOpenEnd ? -1 : end_ + 1)
            : SendRangeRequest(connection_, id_, index_, from, end_);
    if (result == RangeResult::Ok) return true;
    CloseSegmentConnection(connection_);
    if (result == RangeResult::Busy && WaitToRetry(attempt)) continue;
    if (result != RangeResult::Changed && !Interrupted(slot_)) {
      Fail("请求数据失败，线程ID：" + name_);
    }
    return false;
  }
}

bool Worker::WaitToRetry(int& attempt) {
  if (Interrupted(slot_)) return false;
  // The other workers need not wait for the first one's connection.
  if (index_ == 1 && unstarted_ > 0) FanOut();
  // While other connections of the task bring bytes, the server is there and limits
  // or drops connections: this one keeps trying.
  const std::int64_t before = slot_.task.downloaded.load();
  if (attempt >= kMaxConnectionRetries) return false;
  const int delayMs = std::min(4000, 500 << std::min(attempt, 3));
  ++attempt;
  Notify(TaskStatus::WorkerInfo,
         "线程" + name_ + " 连接中断或服务器忙," + std::to_string(delayMs) + " 毫秒后重试");
  for (int waited = 0; waited < delayMs; waited += 50) {
    if (Interrupted(slot_)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (slot_.task.downloaded.load() > before) attempt = 0;
  return !Interrupted(slot_);
}

void Worker::FanOut() {
  if (fannedOut_) return;
  fannedOut_ = true;
  Notify(TaskStatus::Progress, "连接成功，下载开始，任务ID：" + std::to_string(id_));
  // A pause or stop asked for meanwhile stands: the other workers are then not started.
  std::int32_t starting = StateValue(TaskState::Starting);
  slot_.task.state.compare_exchange_strong(starting, StateValue(TaskState::Downloading));
  const int count = unstarted_ + 1;
  for (int k = 2; k <= count; ++k) {
    if (Interrupted(slot_)) break;
    if (!StartWorkerThread(id_, k, onEnd_)) {
      Fail("创建下载线程失败，线程ID：" + std::to_string(k));
      break;
    }
    --unstarted_;
    PumpingWait(kFanOutDelayMs);
  }
  // Shares of workers never started are given back at once.
  if (unstarted_ > 0) {
    slot_.task.liveWorkers -= unstarted_;
    unstarted_ = 0;
  }
}

void Worker::Transfer() {
  SegmentRecord& segment = slot_.task.segments[index_ - 1];
  const std::int64_t length = end_ - start_ + 1;
  if (segment.done.load() >= length) {
    Notify(TaskStatus::WorkerInfo,
           "线程" + name_ + " 下载完成，已下载大小：" + std::to_string(segment.done.load()));
    EndShare();
    return;
  }
  files::File file;
  std::string path;
  {
    std::lock_guard lock(slot_.mutex);
    path = slot_.request.localPath;
  }
  if (!OpenOutputFile(path, file)) {
    RecordFailure(id_, FailureCause::LocalFile(files::LastError(), path));
    Fail("线程" + name_ + " 打开文件失败：" + path);
  } else {
    // A connection that breaks is opened again for the rest of the range; bytes it
    // brought before the break are already written and counted.
    int attempt = 0;
    for (;;) {
      const std::int64_t before = segment.done.load();
      if (ReadBlocks(file) != ReadEnd::Broken) break;
      if (segment.done.load() > before) attempt = 0;
      CloseSegmentConnection(connection_);
      if (!WaitToRetry(attempt) || !OpenRange(attempt)) break;
    }
    CloseOutputFile(file);
  }
  CloseSegmentConnection(connection_);
  EndShare();
}

// Reads one block in slices, so the connection never buffers a whole block beside ours.
bool Worker::FillBlock(char* buffer, size_t want, size_t& got) {
  got = 0;
  while (got < want) {
    size_t n = 0;
    if (!connection_.request->Read(buffer + got, std::min(kReadSlice, want - got), n)) return false;
    if (n == 0) return true;  // the answer ended early
    got += n;
  }
  return true;
}

Worker::ReadEnd Worker::ReadBlocks(files::File& file) {
  SegmentRecord& segment = slot_.task.segments[index_ - 1];
  const std::int64_t length = end_ - start_ + 1;
  std::unique_ptr<char[]> buffer(new char[blockSize_]);
  for (;;) {
    if (Interrupted(slot_)) return ReadEnd::Stopped;
    const std::int64_t done = segment.done.load();
    const size_t want = static_cast<size_t>(std::min<std::int64_t>(blockSize_, length - done));
    size_t got = 0;
    const bool ok = FillBlock(buffer.get(), want, got);
    // A body of unknown length ends where the server ends it.
    const bool openEnded = end_ == kOpenEnd && ok && got < want;
    const bool broken = (!ok || got != want) && !openEnded;
    if (broken && Interrupted(slot_)) return ReadEnd::Stopped;
    // What arrived before a break is part of a checked answer: it is kept.
    if (got > 0 && !WriteOutputFileAt(file, start_ + done, buffer.get(), got)) {
      RecordFailure(id_, FailureCause::LocalFile(files::LastError(), TaskLocalPath(id_)));
      Fail("线程" + name_ + " 写入文件失败");
      return ReadEnd::Failed;
    }
    // Counted only once the bytes are in the file.
    segment.done.fetch_add(static_cast<std::int64_t>(got));
    slot_.task.downloaded.fetch_add(static_cast<std::int64_t>(got));
    if (broken) {
      RecordFailure(id_, FailureCause::Network(ok ? inet::Failure::Reset
                                                  : connection_.request->LastFailure()));
      if (ok && got == 0) {
        Notify(TaskStatus::WorkerInfo,
               "线程" + name_ + " 搜索不到资源,可能是网络不稳定造成的,正在重试。文件名：" +
                   PathFileName(TaskLocalPath(id_)));
      }
      // A whole body cannot be asked for from the middle.
      if (slot_.streaming.load()) {
        slot_.task.state = StateValue(TaskState::Failed);
        return ReadEnd::Failed;
      }
      return ReadEnd::Broken;
    }
    if (openEnded) {
      const std::int64_t total = done + static_cast<std::int64_t>(got);
      {
        std::lock_guard lock(slot_.mutex);
        segment.end = total - 1;
      }
      slot_.task.fileSize = total;
      Notify(TaskStatus::WorkerInfo,
             "线程" + name_ + " 下载完成，已下载大小：" + std::to_string(total));
      return ReadEnd::Done;
    }
    if (done + static_cast<std::int64_t>(got) >= length) {
      Notify(TaskStatus::WorkerInfo,
             "线程" + name_ + " 下载完成，已下载大小：" + std::to_string(segment.done.load()));
      return ReadEnd::Done;
    }
  }
}

void Worker::Fail(const std::string& message) {
  slot_.task.state = StateValue(TaskState::Failed);
  Notify(TaskStatus::Error, message);
}

void Worker::EndShare() {
  const int share = 1 + unstarted_;
  unstarted_ = 0;
  if (slot_.task.liveWorkers.fetch_sub(share) == share) onEnd_(id_, WorkerEnd::ShareEnded);
}

// The slot named by "taskId,workerIndex", or nullptr.
TaskSlot* ParseParameter(const std::string& parameter, TaskId& id, int& index) {
  const long task = std::strtol(TextBefore(parameter, ",").c_str(), nullptr, 10);
  index = static_cast<int>(std::strtol(TextAfterLast(parameter, ",").c_str(), nullptr, 10));
  if (task < 1 || task > kMaxTasks) return nullptr;
  id = static_cast<TaskId>(task);
  return FindSlot(id);
}

}  // namespace

std::int32_t EffectiveBlockSize(std::int32_t blockSize) {
  if (blockSize < 10240) return 20480;
  return std::min(blockSize, kMaxBlockSize);
}

void DownloadWorker(std::string parameter, WorkerEndCallback onEnd) {
  TaskId id = 0;
  int index = 0;
  TaskSlot* slot = ParseParameter(parameter, id, index);
  if (!slot) return;
  if (index >= 1) {
    Worker worker(id, index, *slot, onEnd);
    worker.Run();
  }
  slot->threadsRunning.fetch_sub(1);  // the thread touches nothing of the task after this
}

bool StartWorkerThread(TaskId id, int workerIndex, WorkerEndCallback onEnd) {
  TaskSlot* slot = FindSlot(id);
  if (!slot) return false;
  slot->threadsRunning.fetch_add(1);
  std::lock_guard lock(slot->mutex);
  try {
    slot->task.threadHandles.emplace_back(
        DownloadWorker, std::to_string(id) + "," + std::to_string(workerIndex), onEnd);
  } catch (...) {
    slot->threadsRunning.fetch_sub(1);
    return false;
  }
  return true;
}

void ReapTaskThreads(TaskId id) {
  TaskSlot* slot = FindSlot(id);
  if (!slot) return;
  while (slot->threadsRunning.load() > 0) PumpingWait(5);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(slot->mutex);
    threads.swap(slot->task.threadHandles);
  }
  for (auto& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

}  // namespace tv
