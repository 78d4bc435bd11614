// The part of the file layer that is plain C++ over the system calls of files.cpp (Linux)
// and win32/files.cpp: the executable folder's test override, whole-file reads, and the
// ownership of lock and file handles.
#include <mutex>
#include <optional>
#include <utility>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/gbk.h"

namespace tv::files {
namespace {

std::mutex& FolderMutex() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& FolderOverride() {
  static std::optional<std::string> folder;
  return folder;
}

// Strips trailing "\" and "/" separators, stepping over GBK double-byte characters so a
// trail byte 0x5C is never taken for a backslash.
std::string WithoutTrailingSeparators(const std::string& gbk) {
  size_t keep = 0;
  for (size_t i = 0; i < gbk.size();) {
    size_t len = gbk::CharWidth(gbk, i);
    if (len == 2 || (gbk[i] != '\\' && gbk[i] != '/')) keep = i + len;
    i += len;
  }
  return gbk.substr(0, keep);
}

}  // namespace

std::string ExecutableFolder() {
  {
    std::lock_guard<std::mutex> lock(FolderMutex());
    if (FolderOverride()) return *FolderOverride();
  }
  return detail::SystemExecutableFolder();
}

void SetExecutableFolderForTests(const std::string& folder) {
  std::lock_guard<std::mutex> lock(FolderMutex());
  if (folder.empty())
    FolderOverride().reset();
  else
    FolderOverride() = WithoutTrailingSeparators(folder);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  File file;
  if (!file.Open(path, File::Mode::Read, File::Create::OpenExisting)) return false;
  char buffer[65536];
  for (;;) {
    size_t n = 0;
    if (!file.Read(buffer, sizeof buffer, n)) return false;
    if (n == 0) return true;
    out.append(buffer, n);
  }
}

FileLock::~FileLock() { Unlock(); }

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), native_(std::move(other.native_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Unlock();
    fd_ = std::exchange(other.fd_, -1);
    native_ = std::move(other.native_);
  }
  return *this;
}

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

}  // namespace tv::files
