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
#include "engine/range_table.h"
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
// A slow connection reads in smaller slices, about this long each, so its speed is
// known soon and it claims little beyond what it has.
constexpr double kSliceSeconds = 0.05;
constexpr size_t kMinSlice = 4 * 1024;
// How long one sample of a connection's speed runs.
constexpr auto kRateWindow = std::chrono::milliseconds(200);
using Clock = std::chrono::steady_clock;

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
  // Gets the worker a piece and a checked answer for it: the piece it holds, else one
  // given back by another worker or part of another's (TakeWork). False when the worker
  // must end: nothing is left to take, it was turned away while others work, the task
  // failed (the state and message are set) or is interrupted.
  bool Acquire(int& attempt);
  enum class Answer { Ok, PieceDone, Busy, Failed };
  Answer RequestPiece();
  // After a break or a refusal: the piece is free for the others while this worker
  // waits. False when the worker must end (its retries are used up, the piece is then
  // left to the others or the task fails).
  bool Retry(int& attempt);
  bool WaitToRetry(int& attempt);
  // Takes a piece from the shared table; false (and no longer engaged) when none is left.
  bool TakeWork();
  // Leaves the piece to the others; the caller goes on looking for work.
  void GiveBack();
  // When another worker is engaged, leaves the piece and the task to it: true, and the
  // worker ends without a failure.
  bool LeaveToOthers();
  void FanOut();
  void Transfer();
  enum class ReadEnd { Done, Stopped, Broken, Failed };
  ReadEnd ReadBlocks(files::File& file, char* buffer);
  bool FillBlock(char* buffer, std::int64_t at, size_t& got, bool& ended, bool& openEnd);
  void NoteRate(size_t bytes);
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
  std::int32_t blockSize_ = 0;
  // The piece this worker fetches (nullptr between pieces) and the last one it had.
  // Pieces stay where they are in the deque; their fields are read under the mutex.
  SegmentRecord* piece_ = nullptr;
  SegmentRecord* last_ = nullptr;
  bool engaged_ = false;  // counted in the task's `engaged`
  double rate_ = 0;       // bytes per second of this worker's connections
  Clock::time_point windowStart_{};
  size_t windowBytes_ = 0;
};

void Worker::Run() {
  name_ = std::to_string(index_);
  if (slot_.stopRequested.load()) return;
  if (index_ == 1 && !SizePhase()) return;
  if (slot_.stopRequested.load()) return;
  if (slot_.task.liveWorkers.load() == 0) unstarted_ = PartitionSegments(id_) - 1;
  {
    std::lock_guard lock(slot_.mutex);
    blockSize_ = EffectiveBlockSize(slot_.request.blockSize);
    for (auto& piece : slot_.task.segments) {
      if (piece.owner == index_) piece_ = last_ = &piece;
    }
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
  // A worker whose pieces are all finished needs no request.
  if (piece_) {
    int attempt = 0;
    if (!Acquire(attempt)) {
      EndShare();
      return false;
    }
    Notify(TaskStatus::Progress, "请求数据成功，线程ID：" + name_);
  }
  std::int32_t zero = 0;
  slot_.task.startTime.compare_exchange_strong(zero, EngineClock());
  return true;
}

bool Worker::Acquire(int& attempt) {
  for (;;) {
    if (Interrupted(slot_)) return false;
    if (!piece_ && !TakeWork()) return false;
    const Answer answer = RequestPiece();
    if (answer == Answer::Ok) return true;
    if (answer == Answer::Failed) return false;
    if (answer == Answer::PieceDone) {
      GiveBack();
      continue;
    }
    // A server that limits connections per client gets one fewer while others work.
    if (!engaged_ && LeaveToOthers()) return false;
    if (!Retry(attempt)) return false;
  }
}

Worker::Answer Worker::RequestPiece() {
  std::int64_t from, to;
  {
    std::lock_guard lock(slot_.mutex);
    from = piece_->start + piece_->done.load();
    to = piece_->end;
    piece_->claimed = from;
  }
  if (from > to) return Answer::PieceDone;  // taken over while this worker waited
  if (!OpenSegmentConnection(id_, connection_)) {
    Notify(TaskStatus::Error, "请求连接失败，线程ID：" + name_);
    return Answer::Failed;
  }
  Notify(TaskStatus::Progress, "请求连接成功，正在请求数据，线程ID：" + name_);
  const RangeResult result = slot_.streaming.load()
                                 ? SendWholeRequest(connection_, id_, to == kOpenEnd ? -1 : to + 1)
                                 : SendRangeRequest(connection_, id_, index_, from, to);
  if (result == RangeResult::Ok) {
    std::lock_guard lock(slot_.mutex);
    if (!engaged_) ++slot_.task.engaged;
    engaged_ = true;
    windowStart_ = Clock::now();
    windowBytes_ = 0;
    return Answer::Ok;
  }
  CloseSegmentConnection(connection_);
  if (result == RangeResult::Busy) return Answer::Busy;
  if (result != RangeResult::Changed && !Interrupted(slot_)) {
    Fail("请求数据失败，线程ID：" + name_);
  }
  return Answer::Failed;
}

bool Worker::Retry(int& attempt) {
  GiveBack();
  if (WaitToRetry(attempt)) return true;
  if (!Interrupted(slot_) && !LeaveToOthers()) Fail("请求数据失败，线程ID：" + name_);
  return false;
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

bool Worker::TakeWork() {
  SegmentRecord* taken = nullptr;
  {
    std::lock_guard lock(slot_.mutex);
    const bool failed = slot_.task.state.load() == StateValue(TaskState::Failed);
    if (!Interrupted(slot_) && !failed) {
      // Its own piece first, when nobody took it meanwhile.
      if (last_ && last_->owner == 0 && !last_->complete()) {
        taken = last_;
        taken->owner = index_;
        taken->claimed = taken->start + taken->done.load();
      } else if (!slot_.streaming.load()) {
        taken = tv::TakeWork(slot_.task.segments, index_, rate_);
      }
    }
    if (!taken) {
      if (engaged_) --slot_.task.engaged;
      engaged_ = false;
      return false;
    }
    if (taken != last_) taken->rate = 0;
    piece_ = last_ = taken;
  }
  return true;
}

void Worker::GiveBack() {
  std::lock_guard lock(slot_.mutex);
  if (piece_) {
    piece_->owner = 0;
    piece_->rate = 0;
  }
  piece_ = nullptr;
}

bool Worker::LeaveToOthers() {
  {
    std::lock_guard lock(slot_.mutex);
    if (slot_.task.engaged - (engaged_ ? 1 : 0) <= 0) return false;
    if (piece_) piece_->owner = 0;
    piece_ = nullptr;
    if (engaged_) --slot_.task.engaged;
    engaged_ = false;
  }
  Notify(TaskStatus::WorkerInfo, "线程" + name_ + " 未能连接,其余部分由其他线程下载");
  return true;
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
  files::File file;
  const std::string path = TaskLocalPath(id_);
  if (!OpenOutputFile(path, file)) {
    RecordFailure(id_, FailureCause::LocalFile(files::LastError(), path));
    Fail("线程" + name_ + " 打开文件失败：" + path);
    EndShare();
    return;
  }
  std::unique_ptr<char[]> buffer(new char[blockSize_]);
  int attempt = 0;
  for (;;) {
    if (!piece_) {
      // Out of work: take over what another worker has not yet fetched.
      if (!TakeWork()) break;
      std::int64_t from, to;
      {
        std::lock_guard lock(slot_.mutex);
        from = piece_->start + piece_->done.load();
        to = piece_->end;
      }
      Notify(TaskStatus::WorkerInfo,
             "线程" + name_ + " 接手下载范围：" + std::to_string(from) + "-" + std::to_string(to));
      if (!Acquire(attempt)) break;
    }
    const std::int64_t before = piece_->done.load();
    const ReadEnd end = ReadBlocks(file, buffer.get());
    // A request that reached beyond a piece whose end moved down is cut here.
    CloseSegmentConnection(connection_);
    if (end == ReadEnd::Done) {
      Notify(TaskStatus::WorkerInfo,
             "线程" + name_ + " 下载完成，已下载大小：" + std::to_string(piece_->done.load()));
      GiveBack();
      attempt = 0;
      continue;
    }
    if (end != ReadEnd::Broken) break;
    // A connection that breaks is opened again for the rest of the piece; bytes it
    // brought before the break are already written and counted.
    if (piece_->done.load() > before) attempt = 0;
    if (!Retry(attempt) || !Acquire(attempt)) break;
  }
  CloseOutputFile(file);
  CloseSegmentConnection(connection_);
  EndShare();
}

void Worker::NoteRate(size_t bytes) {
  windowBytes_ += bytes;
  const auto now = Clock::now();
  if (now - windowStart_ < kRateWindow) return;
  const double sample =
      static_cast<double>(windowBytes_) / std::chrono::duration<double>(now - windowStart_).count();
  rate_ = rate_ > 0 ? (rate_ + sample) / 2 : sample;
  windowStart_ = now;
  windowBytes_ = 0;
}

// Reads one block in slices, so the connection never buffers a whole block beside ours.
// Before each slice the piece's end is looked at again and the slice claimed, so another
// worker may take over everything beyond it. `ended` when the body ended early.
bool Worker::FillBlock(char* buffer, std::int64_t at, size_t& got, bool& ended, bool& openEnd) {
  got = 0;
  ended = false;
  const auto block = static_cast<size_t>(blockSize_);
  while (got < block) {
    std::int64_t left;
    {
      std::lock_guard lock(slot_.mutex);
      left = piece_->end - (at + static_cast<std::int64_t>(got)) + 1;
      openEnd = piece_->end == kOpenEnd;
      piece_->rate = rate_;
      if (left <= 0) return true;  // the piece ends here
      const size_t slice =
          rate_ > 0 ? std::clamp(static_cast<size_t>(rate_ * kSliceSeconds), kMinSlice, kReadSlice)
                    : kReadSlice / 4;
      left = std::min<std::int64_t>(
          {left, static_cast<std::int64_t>(slice), static_cast<std::int64_t>(block - got)});
      piece_->claimed = at + static_cast<std::int64_t>(got) + left;
    }
    size_t n = 0;
    if (!connection_.request->Read(buffer + got, static_cast<size_t>(left), n)) return false;
    if (n == 0) {
      ended = true;
      return true;
    }
    got += n;
    NoteRate(n);
  }
  return true;
}

Worker::ReadEnd Worker::ReadBlocks(files::File& file, char* buffer) {
  SegmentRecord& piece = *piece_;
  for (;;) {
    if (Interrupted(slot_)) return ReadEnd::Stopped;
    const std::int64_t at = piece.start + piece.done.load();
    size_t got = 0;
    bool ended = false, openEnd = false;
    const bool ok = FillBlock(buffer, at, got, ended, openEnd);
    // A body of unknown length ends where the server ends it.
    const bool openEnded = ok && ended && openEnd;
    const bool broken = !ok || (ended && !openEnded);
    // A pause or stop ended the read.
    const bool stopped = broken && Interrupted(slot_);
    // What arrived before a break or a pause is part of a checked answer: it is kept.
    if (got > 0 && !WriteOutputFileAt(file, at, buffer, got)) {
      if (stopped) return ReadEnd::Stopped;
      RecordFailure(id_, FailureCause::LocalFile(files::LastError(), TaskLocalPath(id_)));
      Fail("线程" + name_ + " 写入文件失败");
      return ReadEnd::Failed;
    }
    // Counted only once the bytes are in the file.
    piece.done.fetch_add(static_cast<std::int64_t>(got));
    slot_.task.downloaded.fetch_add(static_cast<std::int64_t>(got));
    if (stopped) return ReadEnd::Stopped;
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
      const std::int64_t total = piece.done.load();
      {
        std::lock_guard lock(slot_.mutex);
        piece.end = total - 1;
      }
      slot_.task.fileSize = total;
      return ReadEnd::Done;
    }
    std::lock_guard lock(slot_.mutex);
    if (piece.complete()) return ReadEnd::Done;
  }
}

void Worker::Fail(const std::string& message) {
  slot_.task.state = StateValue(TaskState::Failed);
  Notify(TaskStatus::Error, message);
}

void Worker::EndShare() {
  {
    std::lock_guard lock(slot_.mutex);
    if (piece_) piece_->owner = 0;
    piece_ = nullptr;
    if (engaged_) --slot_.task.engaged;
    engaged_ = false;
  }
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
