// The segment connection of a worker on platform/inet, and the checks of its answer.
#include "engine/segment_connection.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "common/text_routines.h"
#include "engine/task_table.h"
#include "web/size_probe.h"
#include "web/url.h"

namespace tv {
namespace {

// The agent string sent on every connection this file opens.
constexpr const char* kUserAgent =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0; 360SE)";

// The state is set only when the slot exists, but the error is notified in either case.
void FailConnection(TaskId id, const char* message) {
  if (TaskSlot* slot = FindSlot(id)) slot->task.state = StateValue(TaskState::Failed);
  NotifyStatus(id, TaskStatus::Error, message);
}

// Notes why an answer did not serve: the status when the server refused, else what kept
// the request from an answer.
void RecordAnswerFailure(TaskId id, const inet::Request& request, bool answered) {
  // Without an answer, the request's own last failure is recorded; with an answer below 300,
  // nothing is recorded.
  if (!answered) {
    RecordFailure(id, FailureCause::Network(request.LastFailure()));
  } else if (request.StatusCode() >= 300) {
    RecordFailure(id, FailureCause::Http(request.StatusCode(), StatusReason(request.RawHeaders())));
  }
}

// A stop or a requested pause counts; a request aborted for either reason should not be reported
// as a failure.
bool Interrupted(TaskSlot& slot) {
  return slot.stopRequested.load() ||
         slot.task.state.load() == StateValue(TaskState::PauseRequested);
}

// The whole text must be a number: from_chars takes no sign, spaces or trailing text, and
// negatives are refused.
bool ParseNumber(std::string_view text, std::int64_t& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

// Compares the answer's version with the one the partial file holds, and takes the
// answer's version when none is known yet. False when they differ.
bool SameVersion(TaskSlot& slot, const std::string& etag, const std::string& lastModified) {
  std::lock_guard lock(slot.mutex);
  if (!slot.etag.empty() && !etag.empty() && slot.etag != etag) return false;
  if (!slot.lastModified.empty() && !lastModified.empty() && slot.lastModified != lastModified)
    return false;
  if (slot.etag.empty()) slot.etag = etag;
  if (slot.lastModified.empty()) slot.lastModified = lastModified;
  return true;
}

}  // namespace

// The address and referer are copied under the lock so that the slow network calls run without it.
int OpenSegmentConnection(TaskId id, SegmentConnection& c) {
  TaskSlot* slot = FindSlot(id);
  if (!slot) return 0;
  std::string url, referer;
  {
    std::lock_guard lock(slot->mutex);
    url = slot->request.url;
    referer = slot->request.referer;
  }
  // Each failure path releases the handles already open, innermost first, so nothing stays open.
  c.internet = inet::Internet::Open(kUserAgent);
  if (!c.internet) {
    FailConnection(id, "发送连接请求失败1");
    return 0;
  }
  c.connection = c.internet->Connect(UrlHost(url), UrlPort(url));
  if (!c.connection) {
    c.internet.reset();
    FailConnection(id, "发送连接请求失败2");
    return 0;
  }
  const unsigned flags = inet::kFlagReload | (UrlIsSecure(url) ? inet::kFlagSecure : 0u);
  c.request = c.connection->OpenRequest("GET", UrlPath(url), "HTTP/1.1", referer, flags);
  if (!c.request) {
    c.connection.reset();
    c.internet.reset();
    FailConnection(id, "发送连接请求失败3");
    return 0;
  }
  std::lock_guard lock(slot->mutex);
  // Registered so that AbortOpenRequests can end this request's blocked reads.
  slot->openRequests.push_back(c.request.get());
  c.task = id;
  // A stop or pause that came before the registration must still end this request.
  if (Interrupted(*slot)) c.request->Abort();
  return 1;
}

namespace {

// Connection: Close ends the connection after one answer, so each request opens its own.
std::string BaseHeaderBlock(const std::string& extraHeaders) {
  std::string block =
      "Accept: */*\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nConnection: Close\r\n";
  block += extraHeaders;
  // Without its line end the caller's last header would swallow the next line.
  if (!extraHeaders.empty() && extraHeaders.back() != '\n') block += "\r\n";
  return block;
}

}  // namespace

std::string RangeHeaderBlock(const std::string& extraHeaders, std::int64_t from, std::int64_t to,
                             const std::string& ifRange) {
  std::string block = BaseHeaderBlock(extraHeaders);
  // For example, from 0 and to 1023 give "Range: bytes=0-1023"; both ends are inclusive.
  if (!ifRange.empty()) block += "If-Range: " + ifRange + "\r\n";
  block += "Range: bytes=" + std::to_string(from) + "-" + std::to_string(to) + "\r\n";
  return block;
}

bool ParseContentRange(const std::string& value, std::int64_t& start, std::int64_t& end,
                       std::int64_t& total) {
  std::string_view text = value;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.substr(0, 6) != "bytes ") return false;
  text.remove_prefix(6);
  const size_t dash = text.find('-'), slash = text.find('/');
  // A slash before the dash would make the middle substring's length wrap around.
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
    return false;
  return ParseNumber(text.substr(0, dash), start) &&
         ParseNumber(text.substr(dash + 1, slash - dash - 1), end) &&
         ParseNumber(text.substr(slash + 1), total) && start <= end && end < total;
}

std::string IfRangeValue(const std::string& etag, const std::string& lastModified) {
  // If-Range takes only a strong validator; a weak ETag would make every answer whole.
  if (!etag.empty() && etag.rfind("W/", 0) != 0) return etag;
  return lastModified;
}

// Checks run from the cheapest verdict to the strictest; the first match decides.
RangeVerdict JudgeRangeAnswer(const RangeAnswer& answer, std::int64_t from, std::int64_t to,
                              std::int64_t total, bool sentIfRange) {
  RangeVerdict verdict;
  // The server is there but will not serve this connection now (it limits connections
  // per client, or is overloaded).
  if (answer.status == 503 || answer.status == 429) {
    verdict.result = RangeResult::Busy;
    verdict.reason = "服务器忙：应答状态 " + std::to_string(answer.status);
    return verdict;
  }
  // A whole answer to a request that carried If-Range means the validator no longer matched.
  // Without If-Range, a 200 falls through to Failed.
  if (answer.status == 200 && sentIfRange) {
    verdict.result = RangeResult::Changed;
    verdict.reason = "服务器上的文件已更改";
    return verdict;
  }
  if (answer.status != 206) {
    verdict.reason = "应答状态 " + std::to_string(answer.status) + "，不是所请求的范围";
    return verdict;
  }
  std::int64_t start = 0, end = 0, size = 0;
  if (!ParseContentRange(answer.contentRange, start, end, size)) {
    verdict.reason = "应答的范围无效：" + answer.contentRange;
    return verdict;
  }
  // Only exactly the asked range is accepted, not a larger or shifted one.
  if (start != from || end != to) {
    verdict.reason = "应答的范围不符：" + answer.contentRange;
    return verdict;
  }
  std::int64_t length = 0;
  // A missing Content-Length is accepted, since Content-Range already fixes the length.
  if (!answer.contentLength.empty() &&
      (!ParseNumber(answer.contentLength, length) || length != to - from + 1)) {
    verdict.reason = "应答的长度不符：" + answer.contentLength;
    return verdict;
  }
  // Reached only after the range itself is right, so a different total means a different file.
  if (size != total) {
    verdict.result = RangeResult::Changed;
    verdict.reason = "服务器上的文件大小已改变";
    return verdict;
  }
  verdict.result = RangeResult::Ok;
  return verdict;
}

// The headers and validator are copied under the lock before the network call.
RangeResult SendRangeRequest(SegmentConnection& c, TaskId id, int workerIndex, std::int64_t from,
                             std::int64_t to) {
  TaskSlot* slot = FindSlot(id);
  if (!slot || !c.request) return RangeResult::Failed;
  std::string extra, ifRange;
  {
    std::lock_guard lock(slot->mutex);
    extra = slot->request.extraHeaders;
    ifRange = IfRangeValue(slot->etag, slot->lastModified);
  }
  const std::string index = std::to_string(workerIndex);
  if (!c.request->Send(RangeHeaderBlock(extra, from, to, ifRange))) {
    // The request was aborted by a stop or pause, so no failure is recorded or notified.
    if (Interrupted(*slot)) return RangeResult::Failed;
    RecordAnswerFailure(id, *c.request, false);
    return RangeResult::Busy;
  }
  RangeAnswer answer{c.request->StatusCode(), c.request->Header("Content-Range"),
                     c.request->Header("Content-Length")};
  // The expected total is the task's known file size.
  RangeVerdict verdict =
      JudgeRangeAnswer(answer, from, to, slot->task.fileSize.load(), !ifRange.empty());
  // A version mismatch turns an otherwise good answer into Changed.
  if (verdict.result == RangeResult::Ok &&
      !SameVersion(*slot, c.request->Header("ETag"), c.request->Header("Last-Modified"))) {
    verdict.result = RangeResult::Changed;
  }
  // A Failed answer below status 300, such as a 206 with the wrong range, records nothing here.
  if (verdict.result == RangeResult::Failed || verdict.result == RangeResult::Busy)
    RecordAnswerFailure(id, *c.request, true);
  if (verdict.result == RangeResult::Failed) {
    // The message names the worker, so the log shows which range failed.
    FailConnection(id, ("线程" + index + " 请求数据请求失败：" + verdict.reason).c_str());
  } else if (verdict.result == RangeResult::Changed) {
    // Changed sets the flag and the state but sends no notification.
    slot->resourceChanged = true;
    slot->task.state = StateValue(TaskState::Failed);
  }
  return verdict.result;
}

// No If-Range or Range header is sent; the status alone says whether the whole body came.
RangeResult SendWholeRequest(SegmentConnection& c, TaskId id, std::int64_t size) {
  TaskSlot* slot = FindSlot(id);
  if (!slot || !c.request) return RangeResult::Failed;
  std::string extra;
  {
    std::lock_guard lock(slot->mutex);
    extra = slot->request.extraHeaders;
  }
  if (!c.request->Send(BaseHeaderBlock(extra))) {
    if (Interrupted(*slot)) return RangeResult::Failed;
    RecordAnswerFailure(id, *c.request, false);
    return RangeResult::Busy;
  }
  const int status = c.request->StatusCode();
  // Any status of 300 or above is recorded before it is sorted into Busy or Failed.
  RecordAnswerFailure(id, *c.request, true);
  if (status == 503 || status == 429) return RangeResult::Busy;
  std::string reason;
  std::int64_t length = -1;
  const std::string lengthText = c.request->Header("Content-Length");
  // An unreadable Content-Length is treated as unknown, which skips the size check.
  if (!lengthText.empty() && !ParseNumber(lengthText, length)) length = -1;
  // Anything but 200 fails here, including a 206.
  if (c.request->StatusCode() != 200) {
    reason = "服务器答复状态 " + std::to_string(c.request->StatusCode());
  } else if (size >= 0 && length >= 0 && length != size) {
    reason = "服务器上的文件大小已改变";
  }
  if (!reason.empty()) {
    // The message always names worker 1.
    FailConnection(id, ("线程1 请求数据请求失败：" + reason).c_str());
    return RangeResult::Failed;
  }
  return RangeResult::Ok;
}

// The request is unregistered under the lock before it is destroyed, so AbortOpenRequests never
// reaches a freed request.
void CloseSegmentConnection(SegmentConnection& c) {
  if (TaskSlot* slot = c.task ? FindSlot(c.task) : nullptr) {
    std::lock_guard lock(slot->mutex);
    auto& open = slot->openRequests;
    open.erase(std::remove(open.begin(), open.end(), c.request.get()), open.end());
  }
  // Clearing the id makes a second close skip the lookup.
  c.task = 0;
  c.request.reset();
  c.connection.reset();
  c.internet.reset();
}

}  // namespace tv
