// GBK <-> UTF-16 for the Win32 bodies: every text crossing the platform headers is GBK,
// and every system call takes UTF-16, so a user whose ANSI code page is not 936 still works.
#pragma once

#include <windows.h>

// Our headers name functions after the services they replace; the A/W macros must not
// rename them.
#undef CopyFile
#undef DeleteFile
#undef MoveFile
#undef ReplaceFile
#undef MessageBox

#include <string>
#include <string_view>

namespace tv::win32 {

// False when `gbk` holds bytes that are not GBK (out then empty).
bool ToWide(std::string_view gbk, std::wstring& out);
// Characters GBK cannot hold become "?"; `ok` says whether every one could.
std::string FromWide(std::wstring_view wide, bool* ok = nullptr);

// A handle closed on destruction.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

 private:
  HANDLE h_;
};

}  // namespace tv::win32
