// The transfer, on libcurl's multi interface: each request drives its own transfer only
// while the caller waits in Send or Read, so a Read blocks until the asked-for bytes or
// the end of the body, and a stalled server fails after a time-out.
#include "platform/inet_transfer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/inet_internal.h"

namespace tv::inet {

namespace {

using Clock = std::chrono::steady_clock;
using detail::HeaderLines;
using detail::StartsWithNoCase;
using detail::Trimmed;

}  // namespace

// A request's whole state: its own easy and multi handle pair, the headers and body to send, and
// what the callbacks fill in; libcurl only does work inside Drive, called from Send and Read.
struct Request::State {
  std::shared_ptr<Connection::State> connection;
  std::string url;
  std::string verb;
  std::string referrer;
  long httpVersion = CURL_HTTP_VERSION_1_1;
  bool secure = false;

  // Owned here and freed by the destructor, which also runs when Configure fails partway.
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* headerList = nullptr;
  // Kept in the state because CURLOPT_POSTFIELDS points at this buffer rather than copying it; it
  // must not change while the transfer runs.
  std::string body;
  std::string cookieValue;
  bool started = false;
  bool added = false;

  // Filled by the callbacks while the transfer is driven.
  std::string headerBlock;  // the response being received
  // The header block of the final answer, after interim answers and followed redirects; what
  // RawHeaders and Header read.
  std::string finalHeaders;
  int status = 0;
  bool headersDone = false;
  bool sawSetCookie = false;
  bool connected = false;
  Clock::time_point lastActivity{};
  // Body bytes received but not yet read; the unread part starts at pendingPos, and pendingPos
  // never exceeds pending.size().
  std::string pending;
  size_t pendingPos = 0;
  size_t wanted = 0;    // bytes the Read under way asks for
  bool paused = false;  // the body callback paused the transfer: enough is buffered

  bool done = false;
  CURLcode result = CURLE_OK;
  // Atomic because Abort may set it while another thread waits in Drive; curl_multi_wakeup then
  // ends that wait.
  std::atomic<bool> aborted{false};

  ~State() {
    // The easy handle leaves the multi before either is cleaned up.
    if (added) curl_multi_remove_handle(multi, easy);
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
    curl_slist_free_all(headerList);
  }

  size_t Available() const { return pending.size() - pendingPos; }
  bool Configure();
  void SetRequestHeaders(std::string_view headers);
  void SetBody(std::string_view data);
  void EndHeaderBlock();
  template <typename Done>
  bool Drive(Done satisfied);
  void Finish(CURLcode code);
};

namespace {

bool FollowsRedirect(int status, const std::string& block) {
  // A 3xx other than 304 with a non-empty Location is a hop libcurl follows (FOLLOWLOCATION is
  // on), so its headers are not the answer.
  if (status < 300 || status > 399 || status == 304) return false;
  for (const std::string& line : HeaderLines(block)) {
    if (StartsWithNoCase(line, "location:") && !Trimmed(line.substr(9)).empty()) return true;
  }
  return false;
}

int ParseStatus(std::string_view statusLine) {
  size_t space = statusLine.find(' ');
  if (space == std::string_view::npos) return 0;
  // "HTTP/1.1 404 Not Found" has its first space at 8, and the next three bytes give 404; a line
  // without a space gives 0.
  return std::atoi(std::string(statusLine.substr(space + 1, 3)).c_str());
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<Request::State*>(user);
  size_t n = size * count;
  s->lastActivity = Clock::now();
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Each status line starts a new block, so headers of interim answers and redirect hops are
  // discarded and status holds the latest hop's code.
  if (StartsWithNoCase(line, "HTTP/")) {
    s->headerBlock.clear();
    s->status = ParseStatus(line);
  }
  if (StartsWithNoCase(line, "set-cookie:")) s->sawSetCookie = true;
  // The block keeps CR LF line ends, and the empty line that ends it adds a final "\r\n".
  s->headerBlock += line + "\r\n";
  if (line.empty()) s->EndHeaderBlock();
  return n;
}

constexpr size_t kMaxBuffered = 256 * 1024;

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<Request::State*>(user);
  size_t n = size * count;
  s->lastActivity = Clock::now();
  // headersDone is still false during redirect hops too, so their bodies are also dropped.
  if (!s->headersDone) return n;  // the body of an interim answer
  // Keep at most a little more than the reader wants: without this a fast server fills
  // megabytes per request before the reader catches up. libcurl hands the same data
  // again once the transfer is resumed.
  if (s->Available() >= std::max(kMaxBuffered, s->wanted)) {
    // The chunk is not appended when pausing; with wanted at 1 MiB the limit is 1 MiB, with wanted
    // at 100 it is 256 KiB. Read resumes through the paused flag.
    s->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Dropping the consumed front only once it is half the buffer keeps erasing cheap; 60 KiB read
  // of 100 KiB buffered triggers it, 40 KiB does not.
  if (s->pendingPos > 0 && s->pendingPos * 2 >= s->pending.size()) {
    s->pending.erase(0, s->pendingPos);
    s->pendingPos = 0;
  }
  s->pending.append(data, n);
  return n;
}

// Called once a connection is up and before the request goes out; from then on Drive applies the
// receive time-out.
int OnConnected(void* user, char*, char*, int, int) {
  auto* s = static_cast<Request::State*>(user);
  s->connected = true;
  s->lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

}  // namespace

void Request::State::EndHeaderBlock() {
  // 101 (Switching Protocols) is treated as final; other 1xx codes are followed by another block.
  if (status >= 100 && status < 200 && status != 101) return;  // interim answer
  if (FollowsRedirect(status, headerBlock)) {
    // OnConnected sets it again when the next hop's connection is made.
    connected = false;  // the next hop's connect is judged by the connect time-out
    return;
  }
  // Setting headersDone is what ends the Drive in Send.
  finalHeaders = headerBlock;
  headersDone = true;
}

bool Request::State::Configure() {
  easy = curl_easy_init();
  multi = curl_multi_init();
  if (easy == nullptr || multi == nullptr) return false;
  const Internet::State& internet = *connection->internet;
  Timeouts timeouts = GetTimeouts();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Only http and https are allowed, for the first URL and for every redirect.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  // The path goes out as EscapePath produced it, with no squashing of "." or ".." segments.
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, httpVersion);
  // libcurl gets only the connect time-out; the receive time-out is enforced in Drive as a limit
  // on a stall, not on the whole transfer.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 65536L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, internet.userAgent.c_str());
  const std::string& proxy = secure ? internet.httpsProxy : internet.httpProxy;
  // An empty proxy also keeps the environment's proxy variables out: direct means direct.
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_SHARE, detail::CookieShare());
  // An empty file name turns the cookie engine on without reading any file, so cookies come from
  // the shared store alone.
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // use the shared store
  std::string ca = detail::CaBundle();
  if (!ca.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  // State lives on the heap behind a unique_ptr, so this pointer stays valid for the request's
  // life.
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &OnConnected);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
  return true;
}

// The caller's block goes out as it is, except that its Cookie lines are merged with the
// stored cookies into one line, and libcurl adds no Accept, Content-Type or Expect of its own.
void Request::State::SetRequestHeaders(std::string_view headers) {
  bool hasAccept = false, hasContentType = false, hasExpect = false, hasReferer = false;
  for (const std::string& line : HeaderLines(headers)) {
    if (StartsWithNoCase(line, "cookie:")) {
      std::string value = Trimmed(line.substr(7));
      // "Cookie: a=1" and "Cookie: b=2" give "a=1; b=2"; empty Cookie lines add nothing.
      if (!value.empty()) cookieValue += (cookieValue.empty() ? "" : "; ") + value;
      continue;
    }
    hasAccept |= StartsWithNoCase(line, "accept:");
    hasContentType |= StartsWithNoCase(line, "content-type:");
    hasExpect |= StartsWithNoCase(line, "expect:");
    hasReferer |= StartsWithNoCase(line, "referer:");
    headerList = curl_slist_append(headerList, line.c_str());
  }
  // An entry with only a name and colon tells libcurl to leave out its own header of that name.
  if (!hasAccept) headerList = curl_slist_append(headerList, "Accept:");
  if (!hasContentType) headerList = curl_slist_append(headerList, "Content-Type:");
  if (!hasExpect) headerList = curl_slist_append(headerList, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
  if (!cookieValue.empty()) curl_easy_setopt(easy, CURLOPT_COOKIE, cookieValue.c_str());
  // A Referer line in the caller's block wins over the referrer given to OpenRequest.
  if (!hasReferer && !referrer.empty()) curl_easy_setopt(easy, CURLOPT_REFERER, referrer.c_str());
}

void Request::State::SetBody(std::string_view data) {
  body.assign(data);
  // For GET and HEAD the body is stored but never sent.
  if (verb == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    return;
  }
  if (verb == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    return;
  }
  // Any other verb goes out as given; its body is sent only when non-empty, while POST always
  // sends a length, 0 for an empty body.
  if (verb != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
  if (verb == "POST" || !body.empty()) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
  }
}

void Request::State::Finish(CURLcode code) {
  // Called when libcurl reports the end, on a stall time-out or on abort; removing the handle
  // stops any further work by curl_multi_perform.
  done = true;
  result = code;
  if (added) curl_multi_remove_handle(multi, easy);
  added = false;
}

// Runs the transfer until `satisfied()` holds, the transfer ends, the server stalls
// longer than the receive time-out, or Abort is called.
template <typename Done>
bool Request::State::Drive(Done satisfied) {
  // The stall deadline counts from the later of the last activity and this call, so time the
  // caller spends between Reads is not charged to the server: last byte at 0 s, Read at 40 s, 30 s
  // limit, deadline at 70 s.
  const Clock::time_point waitStart = Clock::now();
  const auto receive = GetTimeouts().receive;
  while (true) {
    if (aborted) {
      if (!done) Finish(CURLE_ABORTED_BY_CALLBACK);
      return false;
    }
    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      // The multi holds only this request's handle, so any DONE message is this transfer's.
      if (msg->msg == CURLMSG_DONE) Finish(msg->data.result);
    }
    // Tested before done, so data that arrived together with the end still satisfies the wait.
    if (satisfied()) return true;
    if (done) return false;
    // Before the connection is up no deadline applies here; libcurl's connect time-out covers that
    // part.
    auto wait = std::chrono::milliseconds(1000);
    if (connected) {
      auto deadline = std::max(lastActivity, waitStart) + receive;
      auto now = Clock::now();
      if (now >= deadline) {
        Finish(CURLE_OPERATION_TIMEDOUT);
        return false;
      }
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    }
    // Returns early on socket activity or when Abort calls curl_multi_wakeup.
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }
}

std::unique_ptr<Request> Connection::OpenRequest(const std::string& verb,
                                                 const std::string& objectPath,
                                                 const std::string& version,
                                                 const std::string& referrer, unsigned flags) {
  if (detail::BreaksHeaderLine(referrer)) return nullptr;
  auto state = std::make_unique<Request::State>();
  state->connection = state_;
  state->secure = (flags & kFlagSecure) != 0;
  state->verb = detail::RequestVerb(verb);
  state->referrer = referrer;
  if (version == "HTTP/1.0") state->httpVersion = CURL_HTTP_VERSION_1_0;
  // Port 0 becomes 443 with kFlagSecure and 80 otherwise.
  int port = state_->port != 0 ? state_->port : (state->secure ? 443 : 80);
  state->url = std::string(state->secure ? "https://" : "http://") + state_->host + ":" +
               std::to_string(port) + detail::EscapePath(objectPath, false);
  // On failure the state is destroyed here, freeing whichever handles were made.
  if (!state->Configure()) return nullptr;
  return std::unique_ptr<Request>(new Request(std::move(state)));
}

Request::Request(std::unique_ptr<State> state) : state_(std::move(state)) {}
Request::~Request() = default;

bool Request::Send(std::string_view headers, std::string_view body) {
  State& s = *state_;
  // A request is sent at most once, and never after Abort.
  if (s.started || s.aborted) return false;
  if (!detail::HeaderBlockIsSafe(headers)) return false;
  s.started = true;
  s.SetRequestHeaders(headers);
  s.SetBody(body);
  if (curl_multi_add_handle(s.multi, s.easy) != CURLM_OK) return false;
  s.added = true;
  s.Drive([&s] { return s.headersDone; });
  // A response that ended after its headers but before their blank line still counts as having
  // headers.
  if (!s.headersDone && s.done && s.result == CURLE_OK && !s.headerBlock.empty()) {
    s.finalHeaders = s.headerBlock;  // an answer that ended without its blank line
    s.headersDone = true;
  }
  // Runs whether or not Send succeeds, so cookies from a failed exchange still reach the file.
  if (s.sawSetCookie) FlushCookies();
  return s.headersDone && !s.aborted;
}

bool Request::Read(void* buffer, size_t size, size_t& read) {
  State& s = *state_;
  read = 0;
  if (!s.headersDone || s.aborted) return false;
  // Read blocks only when fewer than size bytes are buffered and the transfer is still running.
  if (s.Available() < size && !s.done) {
    s.wanted = size;
    if (s.paused) {
      s.paused = false;
      // paused is cleared first so that a new pause during resumption is recorded; wanted has
      // already been raised, so OnBody accepts up to max(256 KiB, size).
      curl_easy_pause(s.easy, CURLPAUSE_CONT);  // may deliver buffered data at once
    }
    s.Drive([&s, size] { return s.Available() >= size; });
  }
  if (s.aborted) return false;
  // After the transfer ends this may be fewer than size bytes.
  size_t n = std::min(size, s.Available());
  if (n > 0) {
    std::memcpy(buffer, s.pending.data() + s.pendingPos, n);
    s.pendingPos += n;
    read = n;
    return true;
  }
  // With nothing left, true with read 0 means the body ended cleanly; false means the transfer
  // failed or is still incomplete.
  return s.done && s.result == CURLE_OK;
}

Failure Request::LastFailure() const {
  const State& s = *state_;
  // No failure is reported while the transfer runs or after Abort.
  if (s.aborted || !s.done) return Failure::None;
  switch (s.result) {
    case CURLE_OK:
      return Failure::None;
    case CURLE_COULDNT_CONNECT:
      return Failure::Refused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Failure::Unresolved;
    case CURLE_OPERATION_TIMEDOUT:
      return Failure::TimedOut;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return Failure::Reset;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return Failure::Secure;
    default:
      return Failure::Other;
  }
}

std::string Request::RawHeaders() const { return state_->headersDone ? state_->finalHeaders : ""; }

int Request::StatusCode() const { return state_->headersDone ? state_->status : 0; }

std::string Request::Header(std::string_view name) const {
  return state_->headersDone ? detail::HeaderValue(state_->finalHeaders, name) : "";
}

void Request::Abort() {
  // The flag is set before the wake-up, so the woken Drive finishes with
  // CURLE_ABORTED_BY_CALLBACK; later Send and Read return false.
  state_->aborted = true;
  if (state_->multi != nullptr) curl_multi_wakeup(state_->multi);
}

}  // namespace tv::inet
