// The session: settings every handle reads, the session with its user agent and
// proxies, and connections that open requests to one host and port.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace tv::inet {

constexpr unsigned kFlagReload = 0x80000000;  // never answer from a cache
constexpr unsigned kFlagSecure = 0x00800000;  // TLS; the request of an https:// URL

class Connection;
class Request;  // platform/inet_transfer.h

struct Timeouts {
  std::chrono::milliseconds connect{60000};
  std::chrono::milliseconds receive{30000};  // longest wait for the next byte
};
// For tests: sets the time-outs used by handles opened afterwards.
void SetTimeouts(const Timeouts& timeouts);
// The time-outs in force (the defaults above until SetTimeouts).
Timeouts GetTimeouts();

// The session: user agent and proxy. `proxyList` empty means a direct connection;
// otherwise "http=host:port".
class Internet {
 public:
  // A new session; never fails (the cookie store is loaded on the first one).
  static std::unique_ptr<Internet> Open(const std::string& userAgent,
                                        const std::string& proxyList = {});
  ~Internet();
  // A connection to `host`; nothing is sent yet. Port 0 means the default of the scheme the
  // request chooses (80, or 443 with kFlagSecure). Null for an empty host, one holding CR,
  // LF or a zero byte, or a port outside 0-65535.
  std::unique_ptr<Connection> Connect(const std::string& host, int port);

  struct State;

 private:
  explicit Internet(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

class Connection {
 public:
  ~Connection();
  // Prepares a request; nothing is sent yet. An empty referrer sends none. Null for a
  // referrer holding CR, LF or a zero byte, or when the transfer cannot be set up.
  std::unique_ptr<Request> OpenRequest(const std::string& verb, const std::string& objectPath,
                                       const std::string& version, const std::string& referrer,
                                       unsigned flags);

  struct State;

 private:
  friend class Internet;
  explicit Connection(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// Certificate authorities trusted for TLS, as a PEM file; empty means the system's.
// The environment variable TERRAVANE_CA_BUNDLE sets it at start. For tests.
void SetCaBundle(const std::string& pemPath);

}  // namespace tv::inet
