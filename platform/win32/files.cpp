// File-system operations on GBK paths over the UTF-16 file APIs. The File object keeps
// its HANDLE in the int the header declares: Windows handles are 32-bit values by design
// (HandleToLong/LongToHandle), so 64-bit and 32-bit processes can share them.
#include "platform/files.h"

#include <atomic>
#include <optional>
#include <utility>

#include "platform/files_internal.h"
#include "platform/gbk.h"
#include "platform/win32/wide.h"

namespace tv::files {
namespace fs = std::filesystem;
using win32::Handle;

namespace {

constexpr int kSystem = 0x04;
constexpr DWORD kKeptAttributes = kReadOnly | kHidden | kSystem | kDirectory;

bool Wide(const std::string& path, std::wstring& out) {
  return !path.empty() && path.find('\0') == std::string::npos && win32::ToWide(path, out);
}

bool WidePair(const std::string& a, const std::string& b, std::wstring& wa, std::wstring& wb) {
  return Wide(a, wa) && Wide(b, wb);
}

DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }
bool Present(const std::wstring& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }
bool IsFolder(DWORD a) { return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY); }

// Read-only only guards content: clear it on the file an operation acts on or over.
void ClearReadOnly(const std::wstring& path) {
  DWORD a = Attributes(path);
  if (a != INVALID_FILE_ATTRIBUTES && !IsFolder(a) && (a & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
}

bool EndsWithSeparator(const std::string& gbk) {
  size_t last = 0;
  for (size_t i = 0; i < gbk.size(); i += gbk::CharWidth(gbk, i)) last = i;
  return !gbk.empty() && gbk::CharWidth(gbk, last) == 1 && (gbk[last] == '\\' || gbk[last] == '/');
}

bool RemoveTreeWide(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = folder + L"\\" + name;
      DWORD a = found.dwFileAttributes;
      // A link to a folder is removed, never followed.
      if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTreeWide(child);
      } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(child.c_str());
      } else {
        ClearReadOnly(child);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  return RemoveDirectoryW(folder.c_str()) != 0;
}

HANDLE ToHandle(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : LongToHandle(fd); }

bool WriteAll(HANDLE h, const char* data, size_t size, OVERLAPPED* at) {
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, at) || written == 0) return false;
    data += written;
    size -= written;
    if (at) {
      ULARGE_INTEGER next{};
      next.LowPart = at->Offset;
      next.HighPart = at->OffsetHigh;
      next.QuadPart += written;
      at->Offset = next.LowPart;
      at->OffsetHigh = next.HighPart;
    }
  }
  return true;
}

// Renaming over a file that another handle holds open fails on Windows until that handle
// closes (readers open with FILE_SHARE_DELETE, so it is brief): retry for a while.
bool MoveRetrying(const std::wstring& from, const std::wstring& to, DWORD flags) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
    DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt >= 200)
      return false;
    Sleep(10);
  }
}

}  // namespace

bool ToNative(const std::string& path, fs::path& out) {
  std::wstring wide;
  if (!Wide(path, wide)) return false;
  out = wide;
  return true;
}

std::string detail::SystemExecutableFolder() {
  std::wstring exe(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
  if (n == 0 || n >= exe.size()) return {};
  exe.resize(n);
  size_t slash = exe.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash);
  bool clean = false;
  std::string gbk = win32::FromWide(folder, &clean);
  if (clean) return gbk;
  // A folder name GBK cannot hold is given by its short 8.3 form, which it can, so that
  // the pack folder beside the program is still found.
  std::wstring brief(folder.size() + 1, L'\0');
  DWORD m = GetShortPathNameW(folder.c_str(), brief.data(), static_cast<DWORD>(brief.size()));
  if (m == 0 || m >= brief.size()) return gbk;
  brief.resize(m);
  std::string shortGbk = win32::FromWide(brief, &clean);
  return clean ? shortGbk : gbk;
}

bool Exists(const std::string& path) {
  std::wstring wide;
  if (!Wide(path, wide) || EndsWithSeparator(path)) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

bool EntryExists(const std::string& path) {
  std::wstring wide;
  return Wide(path, wide) && !EndsWithSeparator(path) && Present(wide);
}

namespace {

// The volume serial number and file index that name a file or folder on its volume.
struct Identity {
  DWORD volume = 0, high = 0, low = 0, links = 0;
  bool operator==(const Identity& o) const {
    return volume == o.volume && high == o.high && low == o.low;
  }
};

std::optional<Identity> IdentityOf(const std::wstring& path) {
  // Backup semantics let the same call open a folder.
  Handle h(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h.valid() || !GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
  return Identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
                  info.nNumberOfLinks};
}

// The folder of an entry ("." for a bare name, "C:" kept with its drive) and its name.
void SplitEntry(const std::wstring& path, std::wstring& folder, std::wstring& name) {
  size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos && path.size() >= 2 && path[1] == L':') cut = 1;
  if (cut == std::wstring::npos) {
    folder = L".";
    name = path;
    return;
  }
  folder = path.substr(0, cut + 1);
  name = path.substr(cut + 1);
}

}  // namespace

bool SameEntry(const std::string& a, const std::string& b) {
  std::wstring wa, wb;
  if (!WidePair(a, b, wa, wb) || EndsWithSeparator(a) || EndsWithSeparator(b)) return false;
  std::wstring folderA, folderB, nameA, nameB;
  SplitEntry(wa, folderA, nameA);
  SplitEntry(wb, folderB, nameB);
  if (nameA.empty() || nameB.empty()) return false;  // a bare drive names no entry
  const auto fileA = IdentityOf(wa), fileB = IdentityOf(wb);
  if (!fileA || !fileB || !(*fileA == *fileB)) return false;
  const auto inA = IdentityOf(folderA), inB = IdentityOf(folderB);
  if (!inA || !inB || !(*inA == *inB)) return false;
  // Names compare as the file system does, without case; a file with one name has no
  // second entry, so its short name or another spelling is the same one.
  const bool sameName =
      CompareStringOrdinal(nameA.c_str(), static_cast<int>(nameA.size()), nameB.c_str(),
                           static_cast<int>(nameB.size()), TRUE) == CSTR_EQUAL;
  return sameName || fileA->links == 1;
}

bool IsDirectory(const std::string& path) {
  std::wstring wide;
  return Wide(path, wide) && IsFolder(Attributes(wide));
}

bool CreateDir(const std::string& path) {
  std::wstring wide;
  return Wide(path, wide) && CreateDirectoryW(wide.c_str(), nullptr) != 0;
}

bool CreateDirs(const std::string& path) {
  std::wstring wide;
  if (!Wide(path, wide)) return false;
  std::error_code ec;
  fs::create_directories(fs::path(wide), ec);
  return IsFolder(Attributes(wide));
}

bool RemoveDir(const std::string& path) {
  std::wstring wide;
  return Wide(path, wide) && RemoveDirectoryW(wide.c_str()) != 0;
}

bool RemoveTree(const std::string& path) {
  std::wstring wide;
  if (!Wide(path, wide) || !IsFolder(Attributes(wide))) return false;
  while (!wide.empty() && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
  return RemoveTreeWide(wide) && !Present(wide);
}

Error LastError() {
  switch (GetLastError()) {
    case ERROR_SUCCESS:
      return Error::None;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return Error::NoSpace;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
      return Error::Denied;
    default:
      return Error::Other;
  }
}

bool DeleteFile(const std::string& path) {
  std::wstring wide;
  if (!Wide(path, wide)) return false;
  DWORD a = Attributes(wide);
  if (a == INVALID_FILE_ATTRIBUTES || IsFolder(a)) return false;
  ClearReadOnly(wide);
  if (DeleteFileW(wide.c_str())) return true;
  SetFileAttributesW(wide.c_str(), a);
  return false;
}

bool MoveFile(const std::string& from, const std::string& to) {
  std::wstring a, b;
  if (!WidePair(from, to, a, b) || !Present(a) || Present(b)) return false;
  return MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != 0;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  std::wstring a, b;
  if (!WidePair(from, to, a, b) || !Present(a)) return false;
  ClearReadOnly(b);
  return MoveRetrying(a, b,
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  std::wstring a, b;
  if (!WidePair(from, to, a, b)) return false;
  DWORD target = Attributes(b);
  if (target != INVALID_FILE_ATTRIBUTES && (failIfExists || IsFolder(target))) return false;
  ClearReadOnly(b);
  if (CopyFileW(a.c_str(), b.c_str(), failIfExists)) return true;
  if (target != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(b.c_str(), target);
  return false;
}

int64_t FileSize(const std::string& path) {
  std::wstring wide;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Wide(path, wide) || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int GetAttributes(const std::string& path) {
  std::wstring wide;
  if (!Wide(path, wide)) return -1;
  DWORD a = Attributes(wide);
  if (a == INVALID_FILE_ATTRIBUTES) return -1;
  int kept = static_cast<int>(a & kKeptAttributes);
  return kept == 0 ? kNormal : kept;
}

bool SetAttributes(const std::string& path, int attributes) {
  std::wstring wide;
  if (!Wide(path, wide)) return false;
  DWORD a = Attributes(wide);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  DWORD wanted =
      (a & ~(kReadOnly | kHidden | kSystem)) | (attributes & (kReadOnly | kHidden | kSystem));
  return SetFileAttributesW(wide.c_str(), wanted) != 0;
}

bool WriteFileAtomically(const std::string& path, std::string_view data) {
  std::wstring wide;
  if (!Wide(path, wide) || EndsWithSeparator(path)) return false;
  DWORD existing = Attributes(wide);
  if (existing != INVALID_FILE_ATTRIBUTES &&
      (IsFolder(existing) || (existing & FILE_ATTRIBUTE_READONLY)))
    return false;
  static std::atomic<unsigned> counter{0};
  size_t slash = wide.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? std::wstring() : wide.substr(0, slash + 1);
  std::wstring temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = folder + L".tv-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter++) + L".tmp";
    h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(h, data.data(), data.size(), nullptr) && FlushFileBuffers(h);
  ok = CloseHandle(h) && ok;
  // The replacement keeps the hidden and system flags of the file it replaces.
  if (ok && existing != INVALID_FILE_ATTRIBUTES)
    SetFileAttributesW(temp.c_str(), existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                 FILE_ATTRIBUTE_ARCHIVE));
  if (ok) ok = MoveRetrying(temp, wide, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

FileLock::Result FileLock::TryLock(const std::string& path) {
  if (fd_ >= 0) return Result::Held;
  std::wstring wide;
  if (!Wide(path, wide)) return Result::Unavailable;
  // An unshared handle is the lock. The system deletes the file when it closes, also when
  // the holder is killed, so a file found there is only ever a leftover to take over.
  for (int attempt = 0;; ++attempt) {
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      fd_ = HandleToLong(h);
      native_ = path;
      return Result::Held;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return Result::Busy;
    // A file a holder has just let go is denied until its deletion completes.
    if (error != ERROR_ACCESS_DENIED || attempt >= 20) return Result::Unavailable;
    Sleep(5);
  }
}

void FileLock::Unlock() {
  if (fd_ < 0) return;
  CloseHandle(ToHandle(fd_));  // and with it the file
  fd_ = -1;
  native_.clear();
}

bool File::Open(const std::string& path, Mode mode, Create create) {
  Close();
  std::wstring wide;
  if (!Wide(path, wide)) return false;
  bool changes = mode == Mode::ReadWrite || create == Create::CreateAlways;
  DWORD access = changes ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  DWORD disposition = create == Create::OpenExisting ? OPEN_EXISTING
                      : create == Create::OpenAlways ? OPEN_ALWAYS
                                                     : CREATE_ALWAYS;
  HANDLE h =
      CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  fd_ = HandleToLong(h);
  return true;
}

bool File::Seek(int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return fd_ >= 0 && offset >= 0 && SetFilePointerEx(ToHandle(fd_), to, nullptr, FILE_BEGIN);
}

bool File::Write(const void* data, size_t size) {
  return fd_ >= 0 && WriteAll(ToHandle(fd_), static_cast<const char*>(data), size, nullptr);
}

bool File::WriteAt(int64_t offset, const void* data, size_t size) {
  if (fd_ < 0 || offset < 0) return false;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return WriteAll(ToHandle(fd_), static_cast<const char*>(data), size, &at);
}

bool File::Read(void* data, size_t size, size_t& read) {
  read = 0;
  if (fd_ < 0) return false;
  char* p = static_cast<char*>(data);
  while (read < size) {
    DWORD chunk = size - read > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size - read);
    DWORD n = 0;
    if (!ReadFile(ToHandle(fd_), p + read, chunk, &n, nullptr)) return false;
    if (n == 0) break;
    read += n;
  }
  return true;
}

bool File::SetLength(int64_t length) {
  if (fd_ < 0 || length < 0) return false;
  FILE_END_OF_FILE_INFO info;
  info.EndOfFile.QuadPart = length;
  return SetFileInformationByHandle(ToHandle(fd_), FileEndOfFileInfo, &info, sizeof info) != 0;
}

File::Allocation File::Allocate(int64_t length) {
  if (fd_ < 0 || length < 0) return Allocation::Failed;
  if (length == 0) return Allocation::Done;
  FILE_ALLOCATION_INFO reserve;
  reserve.AllocationSize.QuadPart = length;
  if (!SetFileInformationByHandle(ToHandle(fd_), FileAllocationInfo, &reserve, sizeof reserve)) {
    const DWORD error = GetLastError();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return Allocation::NoSpace;
    // Reserving is advice (Wine refuses it outright); setting the length still tells
    // whether the file can be made.
    return Allocation::Unsupported;
  }
  // Reserving clusters leaves the end of the file where it was; the file grows as on Linux.
  LARGE_INTEGER size;
  if (!GetFileSizeEx(ToHandle(fd_), &size)) return Allocation::Failed;
  if (size.QuadPart < length && !SetLength(length))
    return GetLastError() == ERROR_DISK_FULL ? Allocation::NoSpace : Allocation::Failed;
  return Allocation::Done;
}

bool File::SyncData() {
  if (fd_ < 0) return false;
  if (FlushFileBuffers(ToHandle(fd_))) return true;
  // Windows flushes only through a handle that may write, where fdatasync takes any
  // descriptor; a file opened for reading is flushed through a second, writing handle.
  if (GetLastError() != ERROR_ACCESS_DENIED) return false;
  HANDLE writer = ReOpenFile(ToHandle(fd_), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (writer == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(writer);
  CloseHandle(writer);
  return flushed;
}

void File::Close() {
  if (fd_ >= 0) CloseHandle(ToHandle(fd_));
  fd_ = -1;
}

}  // namespace tv::files
