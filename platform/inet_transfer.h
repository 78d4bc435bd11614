// One HTTP request and its response, sent and read while the caller waits.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/inet_session.h"

namespace tv::inet {

// What kept a request from its answer or its body.
enum class Failure { None, Refused, Unresolved, TimedOut, Reset, Secure, Other };

class Request {
 public:
  ~Request();
  // Sends the request with `headers` (lines ending "\r\n"; a trailing blank line is
  // harmless) and an optional body; returns once the response headers have arrived.
  // False when no response arrived (no connection, time-out, a broken answer), and with
  // nothing sent when a line of `headers` holds a CR or a zero byte.
  // Redirects are followed.
  bool Send(std::string_view headers, std::string_view body = {});

  // Blocks until `size` bytes or the end of the body have arrived. True with `read` = 0
  // at the end of the body. A connection that breaks after some bytes hands those bytes
  // out first (true), then fails on the next call (false); a stalled server fails after
  // the receive time-out. Never a silent short end.
  bool Read(void* buffer, size_t size, size_t& read);

  // The response: status line first, header lines CRLF-separated, ending in an empty line.
  // Empty before a successful Send. With redirects, the final response's headers.
  std::string RawHeaders() const;
  int StatusCode() const;  // 0 before a successful Send
  // The value of the first header named `name` (case-insensitive), or empty.
  std::string Header(std::string_view name) const;

  // May be called from another thread: a Send or Read under way fails promptly.
  void Abort();

  // Why the last Send or Read failed on the network; None while none has, and after an
  // Abort or a refused header line.
  Failure LastFailure() const;

  struct State;

 private:
  friend class Connection;
  explicit Request(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tv::inet
