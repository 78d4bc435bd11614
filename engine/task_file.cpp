// Writing and reading the task file on the private-profile routines.
#include "engine/task_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "common/text_routines.h"
#include "engine/config_cipher.h"
#include "engine/partition.h"
#include "engine/range_table.h"
#include "engine/task_paths.h"
#include "engine/task_table.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "web/share_link.h"

namespace tv {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kPiecesKey = "Pieces";
constexpr const char* kPieceKey = "Piece";
// More pieces than rebalancing can make of any file: a count beyond it is damage.
constexpr std::int64_t kMaxPieces = 100000;

constexpr const char* kFriendlyHint = "请不要更改本配置文件中的任意位置，否则可能造成不能断点续传";

struct TaskSnapshot {
  DownloadRequest request;
  std::string etag;
  std::string lastModified;
  std::vector<std::int64_t> done;  // per original range, contiguous from its start
  std::vector<PieceValue> pieces;  // the finer layout; empty when there is none
  std::int32_t elapsed = 0, startTime = 0;
  std::int64_t fileSize = 0, downloaded = 0;
};

// The Thread values and the pieces of a task's layout. Pieces split off by other workers
// count in their original range only as far as the range is done from its start, so a
// reader that knows only the Thread values fetches such a piece again rather than miss
// it.
void SnapshotLayout(const TaskSlot& slot, TaskSnapshot& s) {
  const auto& segments = slot.task.segments;
  if (slot.task.layoutReady && s.fileSize >= 0) {
    const auto ranges = PartitionRanges(s.fileSize, s.request.threadCount);
    auto pieces = CompactPieces(segments, ranges);
    if (PiecesFit(pieces, ranges)) {
      s.done = ContiguousDone(pieces, ranges);
      s.pieces = std::move(pieces);
      return;
    }
  }
  for (int i = 0; i < s.request.threadCount; ++i) {
    s.done.push_back(i < static_cast<int>(segments.size()) ? segments[i].done.load() : 0);
  }
}

// Counters are taken before the data is flushed, so every byte they count is on disk.
TaskSnapshot TakeSnapshot(TaskSlot& slot) {
  TaskSnapshot s;
  std::lock_guard lock(slot.mutex);
  s.request = slot.request;
  s.etag = slot.etag;
  s.lastModified = slot.lastModified;
  s.elapsed = slot.task.elapsed.load();
  s.startTime = slot.task.startTime.load();
  s.fileSize = slot.task.fileSize.load();
  s.downloaded = slot.task.downloaded.load();
  SnapshotLayout(slot, s);
  return s;
}

void FlushPartialFile(const std::string& path) {
  files::File file;
  if (file.Open(path, files::File::Mode::Read, files::File::Create::OpenExisting)) file.SyncData();
}

bool WriteSnapshot(const std::string& name, const TaskSnapshot& s) {
  const std::string url =
      Engine().encipherUrl.load() ? EncipherConfigText(s.request.url, UrlKey()) : s.request.url;
  Entries notice = {{"友情提示", kFriendlyHint},
                    {"下载说明", DecipherConfigText(NoticeConstant(), NoticeKey())}};
  Entries task = {{"Url", url},
                  {"DownUrl", s.request.referer},
                  {"LocatName", s.request.localPath},
                  {"Size", std::to_string(s.request.blockSize)},
                  {"InitThreadCount", std::to_string(s.request.threadCount)}};
  Entries info = {{"AlreadyTime", std::to_string(s.elapsed)},
                  {"StatrTime", std::to_string(s.startTime)},
                  {"FileSize", std::to_string(s.fileSize)},
                  {"AlreadySize", std::to_string(s.downloaded)}};
  for (size_t i = 0; i < s.done.size(); ++i) {
    info.emplace_back("Thread" + std::to_string(i + 1), std::to_string(s.done[i]));
  }
  // Keys of our own: the finer layout that rebalancing leaves, read only when it agrees
  // with the Thread values above.
  if (!s.pieces.empty()) {
    info.emplace_back(kPiecesKey, std::to_string(s.pieces.size()));
    for (size_t i = 0; i < s.pieces.size(); ++i) {
      const PieceValue& p = s.pieces[i];
      info.emplace_back(
          kPieceKey + std::to_string(i + 1),
          std::to_string(p.start) + "," + std::to_string(p.end) + "," + std::to_string(p.done));
    }
  }
  // The version of the resource the partial file holds, for If-Range on a resume.
  info.emplace_back("ETag", s.etag);
  info.emplace_back("LastModified", s.lastModified);
  // Info last: a crash between the writes leaves older, still true, progress values.
  return profile::WriteStrings(name, "说明", notice) && profile::WriteStrings(name, "Task", task) &&
         profile::WriteStrings(name, "Info", info);
}

// A share link's direct address expires; ask for a fresh one unless the stored one
// already points at this machine's own public address.
std::string RefreshShareLinkUrl(const std::string& name, const std::string& url,
                                const std::string& referer) {
  std::string city;
  const std::string address = LookupPublicAddress(city);
  std::string left = "http://", right = "/";
  if (TextBetween(url, left, right) == address) return url;
  std::string link = referer;
  if (auto hash = link.find('#'); hash != std::string::npos) link.erase(hash, 1);
  const std::string pickCode = TextAfterLast(link, "/");
  std::string fileName, extension;
  std::string fresh = ResolveShareLink(pickCode, LookupCarrier(address), fileName, extension);
  profile::WriteString(name, "Task", "Url",
                       Engine().encipherUrl.load() ? EncipherConfigText(fresh, UrlKey()) : fresh);
  return fresh;
}

// Whether the loaded values describe a download that can be continued without
// splicing wrong bytes: the counts must be the ones the partition gives for this size,
// every progress value must fit its range, and the partial file must have the size.
bool LoadedTaskFits(TaskSlot& slot, const std::vector<std::int64_t>& threadDone) {
  const std::int64_t fileSize = slot.task.fileSize.load();
  const int n = slot.request.threadCount;
  if (n < 1 || n > 5 || ChooseWorkerCount(fileSize, n) != n) return false;
  const auto ranges = PartitionRanges(fileSize, n);
  for (int i = 0; i < n; ++i) {
    if (threadDone[i] < 0 || threadDone[i] > ranges[i].end - ranges[i].start + 1) return false;
  }
  return files::FileSize(slot.request.localPath) == fileSize;
}

// "start,end,done" into its numbers; false for anything else.
bool ParsePiece(const std::string& text, PieceValue& piece) {
  std::int64_t* fields[] = {&piece.start, &piece.end, &piece.done};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (size_t i = 0; i < 3; ++i) {
    auto [next, ec] = std::from_chars(at, end, *fields[i]);
    if (ec != std::errc() || next == at) return false;
    at = next;
    if (i < 2) {
      if (at == end || *at != ',') return false;
      ++at;
    }
  }
  return at == end;
}

// The finer layout of the task file, when it is whole, covers the file and agrees with
// the Thread values; empty otherwise.
std::vector<PieceValue> ReadPieces(const profile::Snapshot& file,
                                   const std::vector<ByteRange>& ranges,
                                   const std::vector<std::int64_t>& threadDone) {
  const std::int64_t count = TaskFileNumber(file.Read("Info", kPiecesKey, "0"));
  if (count < 1 || count > kMaxPieces) return {};
  std::vector<PieceValue> pieces(static_cast<size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    if (!ParsePiece(file.Read("Info", kPieceKey + std::to_string(i + 1), ""), pieces[i])) return {};
  }
  if (!PiecesFit(pieces, ranges) || ContiguousDone(pieces, ranges) != threadDone) return {};
  return pieces;
}

// Lays the task out as the file describes it: the finer layout when it can be trusted,
// else the original ranges with their Thread values.
void LoadLayout(TaskSlot& slot, const profile::Snapshot& file,
                const std::vector<std::int64_t>& threadDone) {
  const auto ranges = PartitionRanges(slot.task.fileSize.load(), slot.request.threadCount);
  std::vector<PieceValue> pieces = ReadPieces(file, ranges, threadDone);
  if (pieces.empty()) {
    for (size_t i = 0; i < ranges.size(); ++i)
      pieces.push_back({ranges[i].start, ranges[i].end, threadDone[i]});
  }
  auto& segments = slot.task.segments;
  segments.clear();
  std::int64_t sum = 0;
  for (const auto& p : pieces) {
    segments.emplace_back(p.start, p.end, p.done);
    sum += p.done;
  }
  slot.task.downloaded = sum;
  slot.task.layoutReady = true;
}

}  // namespace

std::int64_t TaskFileNumber(const std::string& text) {
  using Limits = std::numeric_limits<std::int64_t>;
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end == begin || value != value) return 0;
  // Beyond 2^53 a double drops digits: read whole numbers as integers there.
  constexpr double kExact = 9007199254740992.0;
  if (value >= kExact || value <= -kExact) {
    errno = 0;
    const long long whole = std::strtoll(begin, nullptr, 10);
    if (errno == 0) return whole;
    return value > 0 ? Limits::max() : Limits::min();
  }
  return static_cast<std::int64_t>(value);
}

bool WriteTaskFile(const std::string& fileName, TaskId id) {
  TaskSlot* slot = FindSlot(id);
  if (!slot) return false;
  std::lock_guard fileLock(slot->fileMutex);
  // A download that cannot be resumed leaves nothing to resume from.
  if (slot->taskFileRetired || slot->streaming.load()) return false;
  TaskSnapshot snapshot = TakeSnapshot(*slot);
  // Only a partial file has a task file; a released slot has nothing to save.
  const std::string& partial = snapshot.request.localPath;
  if (!IsPartialPath(partial)) return false;
  FlushPartialFile(snapshot.request.localPath);
  return WriteSnapshot(fileName, snapshot);
}

bool ReadTaskFile(const std::string& fileName, TaskId id) {
  TaskSlot* slot = FindSlot(id);
  if (!slot) return false;
  // Read and parsed once: a task file has a line per worker, and each lookup would
  // otherwise read the whole file again.
  const profile::Snapshot file(fileName);
  const std::string notice = file.Read("说明", "下载说明", NoticeText());
  if (EncipherConfigText(notice, NoticeKey()) != NoticeConstant()) return false;

  std::string url = file.Read("Task", "Url", "-1");
  if (Engine().encipherUrl.load()) url = DecipherConfigText(url, UrlKey());
  const std::string referer = file.Read("Task", "DownUrl", "-1");
  if (IsShareLink(referer)) url = RefreshShareLinkUrl(fileName, url, referer);

  auto number = [&](const char* section, const std::string& key, const char* fallback) {
    return TaskFileNumber(file.Read(section, key, fallback));
  };
  // Counts, times and the block size keep the 32-bit range they always had.
  auto number32 = [&](const char* section, const std::string& key, const char* fallback) {
    using Limits = std::numeric_limits<std::int32_t>;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(number(section, key, fallback), Limits::min(), Limits::max()));
  };
  std::lock_guard lock(slot->mutex);
  DownloadRequest& request = slot->request;
  TaskRecord& task = slot->task;
  request.url = url;
  request.referer = referer;
  request.localPath = file.Read("Task", "LocatName", "-1");
  request.blockSize = number32("Task", "Size", "10240");
  request.threadCount = static_cast<std::uint8_t>(number32("Task", "InitThreadCount", "3"));
  task.elapsed = number32("Info", "AlreadyTime", "-1");
  task.startTime = number32("Info", "StatrTime", "-1");
  task.fileSize = number("Info", "FileSize", "-1");
  task.downloaded = number("Info", "AlreadySize", "-1");
  slot->etag = file.Read("Info", "ETag", "");
  slot->lastModified = file.Read("Info", "LastModified", "");
  std::vector<std::int64_t> threadDone;
  task.segments.clear();
  for (int i = 0; i < request.threadCount; ++i) {
    threadDone.push_back(number("Info", "Thread" + std::to_string(i + 1), "0"));
    task.segments.emplace_back(0, 0, threadDone.back());
  }
  if (task.fileSize.load() < 1 || request.url.size() < 10 || !PathExists(request.localPath))
    return false;
  if (!LoadedTaskFits(*slot, threadDone)) return false;
  LoadLayout(*slot, file, threadDone);
  return true;
}

}  // namespace tv
