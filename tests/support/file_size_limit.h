// Lowers this process's file-size limit for one scope, so that the kernel accepts only
// part of a write: the way tests make a disk look full.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace tv::test {

class FileSizeLimit {
 public:
  // Writes past `bytes` then fail with EFBIG instead of raising SIGXFSZ.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

}  // namespace tv::test
