// The total size of a remote file, from the Content-Range of a two-byte range request.
// Only the answer's headers are read: whatever the server sends after them is never
// held, and a probe can be cut short from another thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/inet_transfer.h"

namespace tv {

// Lets another thread end a probe: the wait under way fails at once and no further
// attempt starts, until Reset.
class ProbeCancel {
 public:
  void Cancel();  // any thread
  void Reset();
  bool cancelled() const;
  // For the probe: `abort` ends the request under way until Detach. False (nothing
  // kept) when the probe is already cancelled.
  bool Attach(std::function<void()> abort);
  void Detach();

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::function<void()> abort_;
};

// Tries the request object first, then two more attempts in the page-access manner.
// Gives the size (>= 1), or -1 when no size was found, the URL is blank or the probe
// was cancelled. A blank referer is sent as "/".
std::int64_t ProbeRemoteSize(const std::string& url, const std::string& referer,
                             ProbeCancel* cancel = nullptr);

// The same probe through an automation request object only; -1 on any failure.
std::int64_t ProbeRemoteSizeCom(const std::string& url, const std::string& referer,
                                ProbeCancel* cancel = nullptr);

// The reason phrase of an answer's status line ("Not Found"), or empty.
std::string StatusReason(const std::string& headers);

// What a download can expect of a resource.
struct RemoteResource {
  bool found = false;      // the resource answered: with a size, a whole body, or empty
  bool ranges = false;     // byte ranges are served, so it can be split and resumed
  std::int64_t size = -1;  // bytes; -1 when the server does not say
  // When not found, why: the last answer's status and reason phrase, or what kept the
  // request from an answer.
  int status = 0;
  std::string reason;
  inet::Failure failure = inet::Failure::None;
};

// ProbeRemoteSize first (so a server that serves ranges sees the same requests); when
// that finds no size, one more request tells an empty resource, a server that ignores
// ranges (its whole answer's Content-Length, when it has one) and a missing resource
// apart. The body is never read.
RemoteResource ProbeRemoteResource(const std::string& url, const std::string& referer,
                                   ProbeCancel* cancel = nullptr);

}  // namespace tv
