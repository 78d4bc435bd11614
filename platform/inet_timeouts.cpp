// The time-outs every request reads: one setting, the same on both systems.
#include <mutex>

#include "platform/inet_session.h"

namespace tv::inet {
namespace {

struct TimeoutSetting {
  std::mutex mutex;
  Timeouts timeouts;
};

TimeoutSetting& TheTimeouts() {
  static TimeoutSetting setting;
  return setting;
}

}  // namespace

void SetTimeouts(const Timeouts& timeouts) {
  std::lock_guard lock(TheTimeouts().mutex);
  TheTimeouts().timeouts = timeouts;
}

Timeouts GetTimeouts() {
  std::lock_guard lock(TheTimeouts().mutex);
  return TheTimeouts().timeouts;
}

}  // namespace tv::inet
