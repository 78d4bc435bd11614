// The session layer: settings every handle reads (time-outs, CA bundle), the session
// with its proxies, and connections naming a host and port.
#include "platform/inet_session.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/inet_internal.h"

namespace tv::inet {

namespace {

struct Settings {
  std::mutex mutex;
  std::string caBundle;
  bool caBundleRead = false;
};

Settings& TheSettings() {
  static Settings settings;
  return settings;
}

}  // namespace

namespace detail {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

std::string CaBundle() {
  Settings& s = TheSettings();
  std::lock_guard lock(s.mutex);
  if (!s.caBundleRead) {
    const char* env = std::getenv("TERRAVANE_CA_BUNDLE");
    if (env != nullptr) s.caBundle = env;
    s.caBundleRead = true;
  }
  return s.caBundle;
}

}  // namespace detail

void SetCaBundle(const std::string& pemPath) {
  detail::CaBundle();  // the environment must not override a later explicit choice
  std::lock_guard lock(TheSettings().mutex);
  TheSettings().caBundle = pemPath;
}

namespace {

// "http=h:p" entries proxy plain requests only, "https=h:p" TLS ones, a bare "h:p" both.
void ParseProxyList(const std::string& list, Internet::State& state) {
  std::string entries = list;
  std::replace(entries.begin(), entries.end(), ';', ' ');
  size_t start = 0;
  while (start < entries.size()) {
    size_t end = entries.find(' ', start);
    if (end == std::string::npos) end = entries.size();
    std::string entry = entries.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      state.httpProxy = state.httpsProxy = entry;
    } else if (detail::StartsWithNoCase(entry, "http=")) {
      state.httpProxy = entry.substr(eq + 1);
    } else if (detail::StartsWithNoCase(entry, "https=")) {
      state.httpsProxy = entry.substr(eq + 1);
    }
  }
}

}  // namespace

Internet::Internet(std::shared_ptr<State> state) : state_(std::move(state)) {}
Internet::~Internet() = default;

std::unique_ptr<Internet> Internet::Open(const std::string& userAgent,
                                         const std::string& proxyList) {
  detail::GlobalInit();
  detail::CookieShare();  // load the user's cookies before the first transfer
  auto state = std::make_shared<State>();
  state->userAgent = userAgent;
  ParseProxyList(proxyList, *state);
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

}  // namespace tv::inet
