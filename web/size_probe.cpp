// The remote size probe: a two-byte range request whose Content-Range names the total.
#include "web/size_probe.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "common/text_routines.h"
#include "platform/inet.h"
#include "platform/xmlhttp.h"
#include "web/url.h"

namespace tv {

namespace {

constexpr const char* kProgramIds[] = {"MSXML2.ServerXMLHTTP", "WinHttp.WinHttpRequest.5.1",
                                       "Microsoft.XMLHTTP", "MSXML2.XMLHTTP"};
constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr const char* kDefaultLanguage = "Accept-Language: zh-cn\r\n";

// Leading decimal digits as a number; -1 past what a file can hold (2^62), so an absurd
// total is refused rather than wrapped.
int64_t LeadingNumber(std::string_view text) {
  constexpr int64_t kLimit = int64_t{1} << 62;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    if (value > (kLimit - (c - '0')) / 10) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The value of the header line `name` ("Content-Range:"), or empty.
std::string HeaderValue(const std::string& headers, const std::string& name) {
  size_t at = FindText(headers, name, 1, true);
  if (at == 0) return {};
  const size_t begin = at - 1 + name.size();
  size_t end = headers.find("\r\n", begin);
  return TrimSpaces(
      headers.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
}

std::string ContentRange(const std::string& headers) {
  return HeaderValue(headers, "Content-Range:");
}

// The status code of the answer's first line, or 0.
int StatusOf(const std::string& headers) {
  const size_t space = headers.find(' ');
  if (headers.rfind("HTTP/", 0) != 0 || space == std::string::npos) return 0;
  return static_cast<int>(LeadingNumber(std::string_view(headers).substr(space + 1)));
}

// The total size the answer names, or 0. "1-2/N" is what a resource of 3 bytes or more
// answers; one of 2 bytes answers "bytes 1-1/2", one of 1 byte a 416 with "bytes */1".
int64_t TotalFromHeaders(const std::string& headers) {
  std::string left = "1-2/", right = "\r\n";
  std::string marked = TextBetween(headers, left, right);
  if (!marked.empty()) return LeadingNumber(marked);
  std::string range = ContentRange(headers);
  for (const char* shortForm : {"bytes */", "bytes 1-1/"}) {
    if (range.rfind(shortForm, 0) == 0) return LeadingNumber(range.substr(std::strlen(shortForm)));
  }
  return 0;
}

RemoteResource Found(int64_t size) {
  RemoteResource resource;
  resource.found = resource.ranges = true;
  resource.size = size;
  return resource;
}

int64_t AsSize(int64_t total) { return total >= 1 ? total : -1; }

bool IsBlank(const std::string& text) { return TrimSpaces(text).empty(); }

}  // namespace

std::string StatusReason(const std::string& headers) {
  const std::string line = headers.substr(0, headers.find("\r\n"));
  const size_t code = line.find(' ');
  const size_t reason = code == std::string::npos ? code : line.find(' ', code + 1);
  return reason == std::string::npos ? std::string() : TrimSpaces(line.substr(reason + 1));
}

void ProbeCancel::Cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  if (abort_) abort_();
}

void ProbeCancel::Reset() {
  std::lock_guard lock(mutex_);
  cancelled_ = false;
  abort_ = nullptr;
}

bool ProbeCancel::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool ProbeCancel::Attach(std::function<void()> abort) {
  std::lock_guard lock(mutex_);
  if (cancelled_) return false;
  abort_ = std::move(abort);
  return true;
}

void ProbeCancel::Detach() {
  std::lock_guard lock(mutex_);
  abort_ = nullptr;
}

namespace {

// Keeps `abort` attached to `cancel` (when there is one) for one scope.
class Attachment {
 public:
  Attachment(ProbeCancel* cancel, std::function<void()> abort) : cancel_(cancel) {
    ok_ = !cancel_ || cancel_->Attach(std::move(abort));
  }
  ~Attachment() {
    if (cancel_ && ok_) cancel_->Detach();
  }
  bool ok() const { return ok_; }

 private:
  ProbeCancel* cancel_;
  bool ok_;
};

// One GET in the page-access manner (browser-like header lines, "http://" added to an
// address without a scheme); the answer's headers, or empty. The body is never read.
std::string PageAccessHeaders(std::string url, const std::string& headers, ProbeCancel* cancel,
                              inet::Failure* failure = nullptr) {
  url = TrimSpaces(url);
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) url = "http://" + url;
  const bool secure = url.rfind("https://", 0) == 0;
  auto internet = inet::Internet::Open(kUserAgent);
  auto connection = internet ? internet->Connect(UrlHost(url), UrlPort(url)) : nullptr;
  auto request =
      connection ? connection->OpenRequest("GET", UrlPath(url), "HTTP/1.1", "",
                                           inet::kFlagReload | (secure ? inet::kFlagSecure : 0u))
                 : nullptr;
  if (!request) return {};
  Attachment attachment(cancel, [&request] { request->Abort(); });
  if (!attachment.ok()) return {};
  if (!request->Send(headers)) {
    if (failure) *failure = request->LastFailure();
    return {};
  }
  return request->RawHeaders();
}

}  // namespace

int64_t ProbeRemoteSizeCom(const std::string& url, const std::string& referer,
                           ProbeCancel* cancel) {
  std::unique_ptr<xmlhttp::RequestObject> request;
  for (const char* id : kProgramIds) {
    if ((request = xmlhttp::RequestObject::Create(id))) break;
  }
  if (!request || IsBlank(url)) return -1;
  const std::string sentReferer = IsBlank(referer) ? "/" : referer;
  request->Open("GET", url, false);
  request->SetRequestHeader("Referer", sentReferer);
  request->SetRequestHeader("Accept", "*/*");
  request->SetRequestHeader("Content-Type", "application/octet-stream");
  request->SetRequestHeader("Pragma", "no-cache");
  request->SetRequestHeader("Cache-Control", "no-cache");
  request->SetRequestHeader("Connection", "Close");
  request->SetRequestHeader("Range", "bytes=1-2");
  Attachment attachment(cancel, [&request] { request->Abort(); });
  if (!attachment.ok()) return -1;
  // Only the headers count: a server that ignores the range is not read to its end.
  request->SendForHeaders();
  return AsSize(TotalFromHeaders(request->GetAllResponseHeaders()));
}

int64_t ProbeRemoteSize(const std::string& url, const std::string& referer, ProbeCancel* cancel) {
  if (IsBlank(url)) return -1;
  const std::string sentReferer = IsBlank(referer) ? "/" : referer;
  int64_t size = ProbeRemoteSizeCom(url, sentReferer, cancel);
  if (size >= 1) return size;
  const std::string headers =
      "Referer: " + sentReferer +
      "\r\nAccept: */*\r\nContent-Type: application/octet-stream\r\nPragma: "
      "no-cache\r\nCache-Control: no-cache\r\nRange: bytes=1-2\r\n" +
      kDefaultLanguage;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (cancel && cancel->cancelled()) return -1;
    int64_t total = TotalFromHeaders(PageAccessHeaders(url, headers, cancel));
    if (total != 0) return AsSize(total);
  }
  return -1;
}

RemoteResource ProbeRemoteResource(const std::string& url, const std::string& referer,
                                   ProbeCancel* cancel) {
  RemoteResource resource;
  const int64_t size = ProbeRemoteSize(url, referer, cancel);
  if (size >= 1) return Found(size);
  if (IsBlank(url) || (cancel && cancel->cancelled())) return resource;
  const std::string headers = PageAccessHeaders(
      url,
      "Referer: " + (IsBlank(referer) ? std::string("/") : referer) +
          "\r\nAccept: */*\r\nPragma: no-cache\r\nCache-Control: no-cache\r\nRange: bytes=1-2\r\n",
      cancel, &resource.failure);
  const int status = StatusOf(headers);
  resource.status = status;
  resource.reason = StatusReason(headers);
  if (status == 416 && ContentRange(headers) == "bytes */0") return Found(0);
  // A whole answer to a range request (or a range of a total it does not name): one
  // connection must take the body as it comes.
  if (status == 200 || status == 206) {
    resource.found = true;
    const std::string length = HeaderValue(headers, "Content-Length:");
    if (status == 200 && !length.empty() &&
        length.find_first_not_of("0123456789") == std::string::npos)
      resource.size = LeadingNumber(length);
  }
  return resource;
}

}  // namespace tv
