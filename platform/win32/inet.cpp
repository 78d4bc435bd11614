// The HTTP session layer on WinINet in blocking mode: the system's proxy settings, its
// per-user cookie store and its TLS. A Read is filled in a loop until the asked-for
// bytes or the end of the body; a body shorter than its Content-Length is a failure,
// never a silent end. Abort closes the request handle, which ends a call blocked in it.
#include "platform/inet.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/header_text.h"

namespace tv::inet {
namespace {

using detail::BreaksHeaderLine;
using detail::HeaderLines;
using detail::StartsWithNoCase;
using detail::Trimmed;

struct Settings {
  std::mutex mutex;
  std::string caBundle;
};

Settings& TheSettings() {
  static Settings settings;
  return settings;
}

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void ApplyTimeouts(HINTERNET handle) {
  Timeouts t = GetTimeouts();
  DWORD connect = static_cast<DWORD>(t.connect.count());
  DWORD receive = static_cast<DWORD>(t.receive.count());
  InternetSetOptionA(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  InternetSetOptionA(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
  InternetSetOptionA(handle, INTERNET_OPTION_SEND_TIMEOUT, &receive, sizeof receive);
}

}  // namespace

// WinINet trusts the certificate authorities of the system store; a PEM file cannot be
// handed to it, so the setting is kept only for callers that read it back.
void SetCaBundle(const std::string& pemPath) {
  std::lock_guard lock(TheSettings().mutex);
  TheSettings().caBundle = pemPath;
}

namespace {

std::string UrlHost(const std::string& url) {
  std::string rest = url;
  size_t scheme = rest.find("://");
  if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
  std::string host = rest.substr(0, rest.find_first_of("/?#"));
  return Lowered(host.substr(0, host.find(':')));
}

// The "domain=" attribute of a cookie's data, lower case and without its leading dot.
std::string CookieDomain(const std::string& data) {
  std::string domain;
  for (size_t semi = data.find(';'); semi != std::string::npos;) {
    size_t next = data.find(';', semi + 1);
    std::string attr = data.substr(semi + 1, next == std::string::npos ? next : next - semi - 1);
    semi = next;
    size_t eq = attr.find('=');
    if (eq != std::string::npos && Lowered(Trimmed(attr.substr(0, eq))) == "domain")
      domain = Lowered(Trimmed(attr.substr(eq + 1)));
  }
  if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
  return domain;
}

}  // namespace

// The cookies live in the system's per-user store, which WinINet keeps on disk itself.
std::string CookieFilePath() { return {}; }
bool FlushCookies() { return true; }

bool SetCookie(const std::string& url, const std::string& name, const std::string& data) {
  std::string cookieName = Trimmed(name);
  if (url.empty() || cookieName.empty() ||
      cookieName.find_first_of("\t\r\n;") != std::string::npos ||
      data.find_first_of("\r\n") != std::string::npos)
    return false;
  // A host may not set cookies for a domain it does not belong to.
  const std::string host = UrlHost(url), domain = CookieDomain(data);
  if (host.empty() || (!domain.empty() && !detail::DomainMatches(host, domain))) return false;
  return InternetSetCookieA(url.c_str(), cookieName.c_str(), data.c_str()) != FALSE;
}

// ---- Internet and Connection -------------------------------------------------------

struct Internet::State {
  HINTERNET session = nullptr;
  ~State() {
    if (session) InternetCloseHandle(session);
  }
};

struct Connection::State {
  std::shared_ptr<Internet::State> internet;
  std::string host;
  int port = 0;
};

Internet::Internet(std::shared_ptr<State> state) : state_(std::move(state)) {}
Internet::~Internet() = default;

std::unique_ptr<Internet> Internet::Open(const std::string& userAgent,
                                         const std::string& proxyList) {
  auto state = std::make_shared<State>();
  // No list of our own: the user's proxy settings, as every Windows program has them.
  state->session =
      proxyList.empty()
          ? InternetOpenA(userAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)
          : InternetOpenA(userAgent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxyList.c_str(), nullptr,
                          0);
  if (!state->session) return nullptr;
  return std::unique_ptr<Internet>(new Internet(std::move(state)));
}

std::unique_ptr<Connection> Internet::Connect(const std::string& host, int port) {
  if (!detail::UsableHost(host, port)) return nullptr;
  auto state = std::make_shared<Connection::State>();
  state->internet = state_;
  state->host = host;
  state->port = port;
  return std::unique_ptr<Connection>(new Connection(std::move(state)));
}

Connection::Connection(std::shared_ptr<State> state) : state_(std::move(state)) {}
Connection::~Connection() = default;

// ---- Request -----------------------------------------------------------------------

namespace {

// The failed call's error code. Wine reports a server that never answers as an aborted
// connection: one that ended only after the whole receive time-out is a time-out.
DWORD FailureSince(std::chrono::steady_clock::time_point start) {
  const DWORD error = GetLastError();
  const bool aborted =
      error == ERROR_INTERNET_CONNECTION_ABORTED || error == ERROR_HTTP_INVALID_SERVER_RESPONSE;
  if (aborted && std::chrono::steady_clock::now() - start >= GetTimeouts().receive)
    return ERROR_INTERNET_TIMEOUT;
  return error;
}

}  // namespace

struct Request::State {
  std::shared_ptr<Internet::State> internet;
  HINTERNET connect = nullptr;
  HINTERNET request = nullptr;
  std::mutex handleMutex;  // Abort closes the handles from another thread
  std::atomic<bool> aborted{false};
  bool head = false;
  bool started = false;
  bool headersDone = false;
  int status = 0;
  std::string rawHeaders;
  long long expected = -1;  // body bytes the answer announced, -1 when unknown
  long long received = 0;
  bool failed = false;  // reported on the next Read, after the bytes that came before
  DWORD error = 0;      // WinINet's code for the last network failure

  ~State() { Close(); }
  void Close() {
    std::lock_guard lock(handleMutex);
    if (request) InternetCloseHandle(request);
    if (connect) InternetCloseHandle(connect);
    request = connect = nullptr;
  }
  bool ReadAnswer();
};

bool Request::State::ReadAnswer() {
  DWORD code = 0, size = sizeof code;
  if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size,
                      nullptr))
    return false;
  DWORD length = 0;
  HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &length, nullptr);
  std::string raw(length + 2, '\0');
  length = static_cast<DWORD>(raw.size());
  if (!HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, raw.data(), &length, nullptr))
    return false;
  raw.resize(std::min<size_t>(length, raw.size()));
  // One layout on both systems: header lines CRLF-separated, ending in an empty line.
  std::string block;
  for (const std::string& line : HeaderLines(raw)) block += line + "\r\n";
  rawHeaders = block + "\r\n";
  status = static_cast<int>(code);
  bool bodyless = head || status == 204 || status == 304 || (status >= 100 && status < 200);
  for (const std::string& line : HeaderLines(raw)) {
    if (!bodyless && StartsWithNoCase(line, "content-length:"))
      expected = std::atoll(Trimmed(line.substr(15)).c_str());
  }
  headersDone = true;
  return true;
}

std::unique_ptr<Request> Connection::OpenRequest(const std::string& verb,
                                                 const std::string& objectPath,
                                                 const std::string& version,
                                                 const std::string& referrer, unsigned flags) {
  if (BreaksHeaderLine(referrer)) return nullptr;
  auto state = std::make_unique<Request::State>();
  state->internet = state_->internet;
  bool secure = (flags & kFlagSecure) != 0;
  const std::string method = detail::RequestVerb(verb);
  state->head = method == "HEAD";
  int port = state_->port != 0
                 ? state_->port
                 : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  state->connect = InternetConnectA(state_->internet->session, state_->host.c_str(),
                                    static_cast<INTERNET_PORT>(port), nullptr, nullptr,
                                    INTERNET_SERVICE_HTTP, 0, 0);
  if (!state->connect) return nullptr;
  ApplyTimeouts(state->connect);
  // Bytes over 0x7E escaped too, so the path reaches the server byte for byte whatever
  // the ANSI code page.
  std::string path = detail::EscapePath(objectPath, true);
  // Downloads are never kept in the browser cache.
  DWORD requestFlags = flags | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI;
  state->request = HttpOpenRequestA(
      state->connect, method.c_str(), path.c_str(), version.empty() ? nullptr : version.c_str(),
      referrer.empty() ? nullptr : referrer.c_str(), nullptr, requestFlags, 0);
  if (!state->request) return nullptr;
  ApplyTimeouts(state->request);
  return std::unique_ptr<Request>(new Request(std::move(state)));
}

Request::Request(std::unique_ptr<State> state) : state_(std::move(state)) {}
Request::~Request() = default;

bool Request::Send(std::string_view headers, std::string_view body) {
  State& s = *state_;
  if (s.started || s.aborted) return false;
  if (!detail::HeaderBlockIsSafe(headers)) return false;
  s.started = true;
  // Blank lines would end the header block early.
  // The caller's Cookie lines go out as one line, as a browser sends them.
  std::string block, cookies;
  for (const std::string& line : HeaderLines(headers)) {
    if (StartsWithNoCase(line, "cookie:")) {
      std::string value = Trimmed(line.substr(7));
      if (!value.empty()) cookies += (cookies.empty() ? "" : "; ") + value;
      continue;
    }
    block += line + "\r\n";
  }
  if (!cookies.empty()) block += "Cookie: " + cookies + "\r\n";
  // Added one by one, replacing WinINet's own line of the same name (Connection, say).
  for (const std::string& line : HeaderLines(block)) {
    if (!HttpAddRequestHeadersA(s.request, line.c_str(), static_cast<DWORD>(line.size()),
                                HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE))
      return false;
  }
  const auto sending = std::chrono::steady_clock::now();
  BOOL sent = HttpSendRequestA(s.request, nullptr, 0,
                               body.empty() ? nullptr : const_cast<char*>(body.data()),
                               static_cast<DWORD>(body.size()));
  if (!sent) s.error = FailureSince(sending);
  if (!sent || s.aborted) return false;
  return s.ReadAnswer() && !s.aborted;
}

bool Request::Read(void* buffer, size_t size, size_t& read) {
  State& s = *state_;
  read = 0;
  if (!s.headersDone || s.aborted || s.failed) return false;
  char* p = static_cast<char*>(buffer);
  while (read < size) {
    HINTERNET handle = nullptr;
    {
      std::lock_guard lock(s.handleMutex);
      handle = s.request;
    }
    if (s.aborted || !handle) return false;
    // Wait for what has arrived and take only that: a read that asks for more than is
    // there may lose the bytes it held when the server then stalls.
    DWORD available = 0;
    const auto waiting = std::chrono::steady_clock::now();
    if (!InternetQueryDataAvailable(handle, &available, 0, 0)) {
      s.error = FailureSince(waiting);
      s.failed = true;
      break;
    }
    DWORD n = 0;
    if (available > 0) {
      DWORD chunk = static_cast<DWORD>(std::min<size_t>({size - read, available, 1u << 20}));
      if (!InternetReadFile(handle, p + read, chunk, &n)) {
        s.error = GetLastError();
        s.failed = true;
        break;
      }
    }
    if (n == 0) {
      // The connection ended before the announced length: a broken transfer.
      if (s.expected >= 0 && s.received < s.expected) {
        s.error = ERROR_INTERNET_CONNECTION_RESET;
        s.failed = true;
      }
      break;
    }
    read += n;
    s.received += n;
  }
  if (s.aborted) {
    read = 0;
    return false;
  }
  return read > 0 || !s.failed;
}

Failure Request::LastFailure() const {
  if (state_->aborted) return Failure::None;
  switch (state_->error) {
    case 0:
      return Failure::None;
    case ERROR_INTERNET_CANNOT_CONNECT:
      return Failure::Refused;
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return Failure::Unresolved;
    case ERROR_INTERNET_TIMEOUT:
      return Failure::TimedOut;
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return Failure::Reset;
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
      return Failure::Secure;
    default:
      return Failure::Other;
  }
}

std::string Request::RawHeaders() const { return state_->headersDone ? state_->rawHeaders : ""; }

int Request::StatusCode() const { return state_->headersDone ? state_->status : 0; }

std::string Request::Header(std::string_view name) const {
  return state_->headersDone ? detail::HeaderValue(state_->rawHeaders, name) : "";
}

void Request::Abort() {
  state_->aborted = true;
  state_->Close();
}

}  // namespace tv::inet
