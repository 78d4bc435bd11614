// File-system operations on GBK Windows-style paths, over POSIX and std::filesystem.
// Read-only is the owner write bit; hidden lives in the "user.DOSATTRIB" attribute.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/files_internal.h"
#include "platform/gbk.h"

namespace tv::files {
namespace fs = std::filesystem;

namespace {

using gbk::CharWidth;

// The DOS flags are stored here as hexadecimal text such as "0x2"; only the hidden and system bits
// are read from it or written to it.
constexpr const char* kDosAttributeName = "user.DOSATTRIB";
// GetAttributes reports this bit from the attribute, and SetAttributes stores it when the caller
// passes it.
constexpr int kSystem = 0x04;  // kept with hidden in the extended attribute

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An empty result makes DriveFolder fail, so every path with a drive then fails too.
std::string WinePrefix() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  return home ? std::string(home) + "/.wine" : std::string();
}

// The dosdevices link of a drive letter; false when the drive is not mapped.
bool DriveFolder(char letter, std::string& out) {
  std::string prefix = WinePrefix();
  if (prefix.empty()) return false;
  char link[] = "/dosdevices/x:";
  // Index 12 is the "x" after "/dosdevices/"; OR-ing 0x20 lowercases an ASCII letter, so 'C'
  // (0x43) becomes 'c' (0x63).
  link[12] = static_cast<char>(letter | 0x20);
  out = prefix + link;
  struct stat st;
  // stat follows the link, so a drive counts as mapped only when its link leads to a folder.
  return stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow a final symbolic link, so Present is true for a dangling link as well.
bool Lstat(const fs::path& p, struct stat& st) { return lstat(p.c_str(), &st) == 0; }
bool Present(const fs::path& p) {
  struct stat st;
  return Lstat(p, st);
}

size_t Utf8CharLength(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The width comes from the first byte: below 0xC0 (ASCII or a stray continuation byte) 1, below
  // 0xE0 2, below 0xF0 3, else 4; min clips a cut-off sequence to the bytes that remain.
  size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::min(n, s.size() - i);
}

// Windows-style wildcard match on UTF-8 names: "*" any run, "?" one character.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") pattern = "*";  // matches names without a dot too
  // starP is the pattern position just after the latest "*", and starN is where that star's share
  // of the name ends; npos means no star yet, so a mismatch cannot back up.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // "?" takes one whole UTF-8 character, so "?.txt" matches a name that starts with a three-byte
    // Chinese character.
    if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += Utf8CharLength(name, n);
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP;
      starN += Utf8CharLength(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool AnyEntryMatches(const std::string& folder, std::string_view pattern) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    // Skipping these keeps "*" from matching an empty folder.
    if (name == "." || name == "..") continue;
    if (WildcardMatch(pattern, name)) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Partial writes advance through the buffer; a write of zero bytes counts as a failure so the loop
// cannot spin forever.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CopyContent(int from, int to) {
  // A 256 KiB buffer (1 << 18 bytes).
  std::vector<char> buffer(1 << 18);
  for (;;) {
    ssize_t n = read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // End of file is the only successful way out.
    if (n == 0) return true;
    if (!WriteAll(to, buffer.data(), static_cast<size_t>(n))) return false;
  }
}

// Creates a new file with a unique name in the folder of `target`.
int CreateTempBeside(const fs::path& target, mode_t mode, fs::path& temp) {
  // Shared by all threads; with the process id it keeps names apart across processes, and O_EXCL
  // refuses any name that already exists.
  static std::atomic<unsigned> counter{0};
  fs::path folder = target.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ".tv-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
    // A temporary file in the target's own folder keeps the later rename within one file system.
    temp = folder.empty() ? fs::path(name) : folder / name;
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // Only EEXIST leads to another name; any other error is returned at once as -1, with errno as
    // open left it.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void SyncFolder(const fs::path& file) {
  fs::path folder = file.parent_path();
  // Syncing the folder records a rename into it on disk; failures are ignored.
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

int ReadDosAttributes(const fs::path& p) {
  char buf[32] = {};
  // One byte less than the buffer keeps a zero after the value, where strtol stops.
  ssize_t n = getxattr(p.c_str(), kDosAttributeName, buf, sizeof buf - 1);
  // A missing attribute or one not written as "0x..." reads as no flags.
  if (n < 3 || buf[0] != '0' || (buf[1] != 'x' && buf[1] != 'X')) return 0;
  return static_cast<int>(std::strtol(buf + 2, nullptr, 16)) & (kHidden | kSystem);
}

// Best effort: file systems without user attributes simply keep no hidden flag.
void WriteDosAttributes(const fs::path& p, int attributes) {
  // Read-only and directory bits are dropped; with nothing left the attribute is removed rather
  // than stored as "0x0", and errors are ignored.
  int kept = attributes & (kHidden | kSystem);
  if (kept == 0) {
    removexattr(p.c_str(), kDosAttributeName);
    return;
  }
  char buf[16];
  // Hidden plus system gives "0x6"; n leaves out the terminating zero, so none is stored.
  int n = std::snprintf(buf, sizeof buf, "0x%x", kept);
  setxattr(p.c_str(), kDosAttributeName, buf, static_cast<size_t>(n), 0);
}

// Copies `from` into a new temporary file beside `to`, with the source's mode and
// hidden flag, flushed to disk. The caller renames or removes `temp`.
bool CopyIntoTemp(const fs::path& from, const fs::path& to, fs::path& temp) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  // Only a regular file is copied; a folder or device fails before any temporary file exists.
  bool ok = fstat(in, &st) == 0 && S_ISREG(st.st_mode);
  // Mode 0600 keeps the copy private until fchmod gives it the source's permission bits.
  int out = ok ? CreateTempBeside(to, 0600, temp) : -1;
  if (out >= 0) {
    ok = CopyContent(in, out) && fchmod(out, st.st_mode & 07777) == 0 && fdatasync(out) == 0;
    // close always runs, and its failure fails the copy too, since it can report an earlier write
    // error.
    ok = close(out) == 0 && ok;
    if (ok) WriteDosAttributes(temp, ReadDosAttributes(from));
    if (!ok) unlink(temp.c_str());
  }
  close(in);
  // When the temporary file could not be created, ok may still be true; out < 0 then makes the
  // result false.
  return ok && out >= 0;
}

// rename() that never replaces an existing target.
bool RenameNoReplace(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These errors mean the flag is not supported here; any other error, EEXIST included, is final.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // The file system cannot rename without replacing: a hard link can, for files.
  if (link(from.c_str(), to.c_str()) == 0) {
    // The result is ignored: if the old name cannot be removed, both names remain and the move
    // still reports success.
    unlink(from.c_str());
    return true;
  }
  // When linking failed for another reason, an existing target is still reported as EEXIST so
  // LastError and callers see why.
  if (errno == EEXIST || Present(to)) {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

// On false, nb may be left unset.
bool ToNativePair(const std::string& a, const std::string& b, fs::path& na, fs::path& nb) {
  return ToNative(a, na) && ToNative(b, nb);
}

// Folders are never read-only here, whatever their mode.
bool IsReadOnlyFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

}  // namespace

bool ToNative(const std::string& path, fs::path& out) {
  // An embedded NUL would cut short the C string handed to the system calls.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  bool ok = false;
  std::string text = codepage::GbkToUtf8(path, &ok);
  if (!ok) return false;
  // Turned after conversion: UTF-8 has no 0x5C bytes except backslashes, so a GBK trail byte is
  // never changed.
  std::replace(text.begin(), text.end(), '\\', '/');
  // For example "C:\games\a.txt" becomes "<prefix>/dosdevices/c:/games/a.txt"; "C:" alone is the
  // drive folder, and "C:x" gets a "/" inserted.
  if (text.size() >= 2 && text[1] == ':' && IsAsciiLetter(text[0])) {
    std::string drive;
    if (!DriveFolder(text[0], drive)) return false;
    std::string rest = text.substr(2);
    out = drive + (rest.empty() || rest[0] == '/' ? rest : "/" + rest);
    return true;
  }
  // Paths without a drive, relative or absolute, are used as converted.
  out = text;
  return true;
}

std::string detail::SystemExecutableFolder() {
  std::error_code ec;
  // /proc/self/exe is Linux's link to the running executable; any failure gives an empty text.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return codepage::Utf8ToGbkText(exe.parent_path().native());
}

bool Exists(const std::string& path) {
  fs::path native;
  if (!ToNative(path, native)) return false;
  const std::string& s = native.native();
  // ToNative never gives an empty path, so back() always has a character to read.
  if (s.back() == '/') return false;
  size_t slash = s.rfind('/');
  std::string_view name =
      slash == std::string::npos ? std::string_view(s) : std::string_view(s).substr(slash + 1);
  // Only the last component holds wildcards; without any, this is a plain lstat presence check.
  if (name.find_first_of("*?") == std::string_view::npos) return Present(native);
  // The folder is "." for a bare name and "/" for an entry right under the root, and is taken
  // literally.
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : s.substr(0, slash);
  return AnyEntryMatches(folder, name);
}

bool EntryExists(const std::string& path) {
  fs::path native;
  if (!ToNative(path, native)) return false;
  const std::string& s = native.native();
  return !s.empty() && s.back() != '/' && Present(native);
}

namespace {

// The folder of an entry and its name; the folder is "." for a bare name.
void SplitEntry(const fs::path& native, fs::path& folder, std::string& name) {
  // A bare name has an empty parent, which would not name a folder for stat.
  folder = native.parent_path();
  if (folder.empty()) folder = ".";
  name = native.filename().native();
}

}  // namespace

bool SameEntry(const std::string& a, const std::string& b) {
  fs::path na, nb;
  if (!ToNativePair(a, b, na, nb)) return false;
  // has_filename is false for a path ending in a separator.
  if (!na.has_filename() || !nb.has_filename() || !Present(na) || !Present(nb)) return false;
  fs::path folderA, folderB;
  std::string nameA, nameB;
  SplitEntry(na, folderA, nameA);
  SplitEntry(nb, folderB, nameB);
  struct stat sa, sb;
  // Names compare byte for byte; stat follows links, so a linked folder matches the folder it
  // points to by device and inode.
  if (nameA != nameB || stat(folderA.c_str(), &sa) != 0 || stat(folderB.c_str(), &sb) != 0)
    return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsDirectory(const std::string& path) {
  fs::path native;
  struct stat st;
  // stat follows links, so a link to a folder counts as a folder.
  return ToNative(path, native) && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDir(const std::string& path) {
  fs::path native;
  // The 0777 mode is narrowed by the process umask.
  return ToNative(path, native) && mkdir(native.c_str(), 0777) == 0;
}

bool CreateDirs(const std::string& path) {
  fs::path native;
  if (!ToNative(path, native)) return false;
  std::error_code ec;
  fs::create_directories(native, ec);
  // The error is ignored: success is judged by the folder existing afterwards, so a folder that
  // already existed gives true.
  return fs::is_directory(native, ec);
}

bool RemoveDir(const std::string& path) {
  fs::path native;
  return ToNative(path, native) && rmdir(native.c_str()) == 0;
}

bool RemoveTree(const std::string& path) {
  fs::path native;
  struct stat st;
  // Lstat refuses a link to a folder instead of following it, so only a real folder's tree is
  // removed.
  if (!ToNative(path, native) || !Lstat(native, st) || !S_ISDIR(st.st_mode)) return false;
  std::error_code ec;
  fs::remove_all(native, ec);
  return !ec && !Present(native);
}

// errno belongs to this thread and is changed by later calls, so this must be read right after the
// call that failed.
Error LastError() {
  switch (errno) {
    case 0:
      return Error::None;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return Error::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
      return Error::Denied;
    default:
      return Error::Other;
  }
}

bool DeleteFile(const std::string& path) {
  fs::path native;
  struct stat st;
  // Lstat makes a link be deleted itself, not what it points to; the read-only bit is not checked.
  if (!ToNative(path, native) || !Lstat(native, st) || S_ISDIR(st.st_mode)) return false;
  return unlink(native.c_str()) == 0;
}

bool MoveFile(const std::string& from, const std::string& to) {
  fs::path a, b;
  struct stat st;
  if (!ToNativePair(from, to, a, b) || !Lstat(a, st) || Present(b)) return false;
  if (RenameNoReplace(a, b)) return true;
  // Only a regular file is copied across file systems; a folder or link there fails.
  if (errno != EXDEV || !S_ISREG(st.st_mode)) return false;
  // Another file system: copy, then remove the source; undo the copy if that fails.
  fs::path temp;
  // The temporary file is made beside `to`, so the next rename stays on the target's file system.
  if (!CopyIntoTemp(a, b, temp)) return false;
  if (!RenameNoReplace(temp, b)) {
    unlink(temp.c_str());
    return false;
  }
  if (unlink(a.c_str()) == 0) return true;
  // The source could not be removed, so the copy is removed, leaving only the source.
  unlink(b.c_str());
  return false;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  fs::path a, b;
  struct stat st;
  if (!ToNativePair(from, to, a, b) || !Lstat(a, st)) return false;
  // Within one file system rename replaces `to` in one step.
  if (rename(a.c_str(), b.c_str()) == 0) return true;
  if (errno != EXDEV || !S_ISREG(st.st_mode)) return false;
  fs::path temp;
  if (!CopyIntoTemp(a, b, temp)) return false;
  if (rename(temp.c_str(), b.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  // The target already holds the new content; a source that stays behind is a failure.
  return unlink(a.c_str()) == 0;
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  fs::path a, b;
  struct stat st;
  if (!ToNativePair(from, to, a, b)) return false;
  // Lstat on the target: an existing one is refused when failIfExists is set, and an existing
  // folder always.
  if (Lstat(b, st) && (failIfExists || S_ISDIR(st.st_mode))) return false;
  fs::path temp;
  if (!CopyIntoTemp(a, b, temp)) return false;
  // The copy is complete before it takes the target's name, so nobody sees a half-written target.
  bool placed = failIfExists ? RenameNoReplace(temp, b) : rename(temp.c_str(), b.c_str()) == 0;
  if (!placed) unlink(temp.c_str());
  return placed;
}

int64_t FileSize(const std::string& path) {
  fs::path native;
  struct stat st;
  // A missing path, or one that is not a regular file after following links, gives -1.
  if (!ToNative(path, native) || stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

int GetAttributes(const std::string& path) {
  fs::path native;
  struct stat st;
  if (!ToNative(path, native) || stat(native.c_str(), &st) != 0) return -1;
  int attributes = ReadDosAttributes(native);
  if (S_ISDIR(st.st_mode)) attributes |= kDirectory;
  if (IsReadOnlyFile(st)) attributes |= kReadOnly;
  // A writable file with no stored flags gives 0, reported as kNormal (0x80); a read-only hidden
  // file gives 0x03.
  return attributes == 0 ? kNormal : attributes;
}

bool SetAttributes(const std::string& path, int attributes) {
  fs::path native;
  struct stat st;
  if (!ToNative(path, native) || stat(native.c_str(), &st) != 0) return false;
  // A folder's read-only flag does not guard its content on Windows; leave its mode alone.
  if (!S_ISDIR(st.st_mode)) {
    // Setting read-only clears all three write bits, clearing it adds back only the owner's, so
    // 0664 becomes 0444 and then 0644.
    mode_t mode = (attributes & kReadOnly) ? (st.st_mode & ~0222) : (st.st_mode | S_IWUSR);
    if (chmod(native.c_str(), mode & 07777) != 0) return false;
  }
  // Folders reach here too; only their hidden and system bits are stored.
  WriteDosAttributes(native, attributes);
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view data) {
  fs::path native;
  if (!ToNative(path, native) || native.native().back() == '/') return false;
  struct stat st;
  bool existing = stat(native.c_str(), &st) == 0;
  // A missing file may be created; an existing folder, device or read-only file is refused.
  if (existing && (!S_ISREG(st.st_mode) || IsReadOnlyFile(st))) return false;
  // Replace what a link points at, not the link.
  struct stat link;
  if (Lstat(native, link) && S_ISLNK(link.st_mode)) {
    std::error_code ec;
    // canonical resolves the whole chain so the temporary file lands beside the real file; a
    // dangling link fails here.
    native = fs::canonical(native, ec);
    if (ec) return false;
  }
  fs::path temp;
  // A new file gets 0666 less the umask; an existing file's mode is copied by the fchmod below.
  int fd = CreateTempBeside(native, 0666, temp);
  if (fd < 0) return false;
  bool ok = (!existing || fchmod(fd, st.st_mode & 07777) == 0) &&
            WriteAll(fd, data.data(), data.size()) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temp.c_str(), native.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  SyncFolder(native);
  return true;
}

FileLock::Result FileLock::TryLock(const std::string& path) {
  // Held is returned without looking at `path`, even when it names another file.
  if (fd_ >= 0) return Result::Held;
  fs::path native;
  if (!ToNative(path, native)) return Result::Unavailable;
  // A holder that is just letting go deletes the file it locked; a lock taken on such a
  // deleted file holds nothing, so it is given up and the lock taken on the new file.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return Result::Unavailable;
    // flock locks belong to the open file, so two FileLock objects in one process also exclude
    // each other; LOCK_NB turns waiting into EWOULDBLOCK.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const bool busy = errno == EWOULDBLOCK;
      close(fd);
      return busy ? Result::Busy : Result::Unavailable;
    }
    struct stat held, named;
    // The locked inode must still be the one the name points at; otherwise a releasing holder
    // removed the file after it was opened here.
    if (fstat(fd, &held) == 0 && stat(native.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      native_ = native.native();
      return Result::Held;
    }
    close(fd);
  }
  // Losing the race 100 times in a row counts as Busy.
  return Result::Busy;
}

void FileLock::Unlock() {
  if (fd_ < 0) return;
  // Deleted while still locked, so nobody locks the name we are about to let go.
  unlink(native_.c_str());
  close(fd_);
  fd_ = -1;
  native_.clear();
}

bool File::Open(const std::string& path, Mode mode, Create create) {
  // Closing first means a failed open leaves the object closed.
  Close();
  fs::path native;
  if (!ToNative(path, native)) return false;
  struct stat st;
  bool existing = stat(native.c_str(), &st) == 0;
  if (existing && S_ISDIR(st.st_mode)) return false;
  // Root ignores permission bits; the read-only attribute must still guard content.
  bool changes = mode == Mode::ReadWrite || create == Create::CreateAlways;
  if (existing && changes && IsReadOnlyFile(st)) {
    errno = EACCES;
    return false;
  }
  int flags = (changes ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  // OpenExisting adds no flag, OpenAlways creates, and CreateAlways also truncates.
  if (create != Create::OpenExisting) flags |= O_CREAT;
  if (create == Create::CreateAlways) flags |= O_TRUNC;
  do {
    // A new file gets 0666 less the umask.
    fd_ = open(native.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

bool File::Seek(int64_t offset) {
  // lseek returns the new offset, so equality confirms the move.
  return fd_ >= 0 && offset >= 0 && lseek(fd_, offset, SEEK_SET) == offset;
}

bool File::Write(const void* data, size_t size) {
  return fd_ >= 0 && WriteAll(fd_, static_cast<const char*>(data), size);
}

bool File::WriteAt(int64_t offset, const void* data, size_t size) {
  if (fd_ < 0 || offset < 0) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // pwrite leaves the file offset alone, so writers on separate regions do not disturb each
    // other or the Seek/Write position.
    ssize_t n = pwrite(fd_, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

bool File::Read(void* data, size_t size, size_t& read) {
  read = 0;
  if (fd_ < 0) return false;
  char* p = static_cast<char*>(data);
  while (read < size) {
    ssize_t n = ::read(fd_, p + read, size - read);
    if (n < 0 && errno == EINTR) continue;
    // On failure `read` keeps the count of bytes already read.
    if (n < 0) return false;
    // A short count happens only at end of file, since the loop refills until `size`.
    if (n == 0) break;
    read += static_cast<size_t>(n);
  }
  return true;
}

bool File::SetLength(int64_t length) {
  // ftruncate cuts the file or extends it with zero bytes.
  return fd_ >= 0 && length >= 0 && ftruncate(fd_, length) == 0;
}

File::Allocation File::Allocate(int64_t length) {
  if (fd_ < 0 || length < 0) return Allocation::Failed;
  if (length == 0) return Allocation::Done;
  // Not the C library's portable call: where the file system cannot reserve, it writes
  // every block, which for a large file takes as long as the download.
  if (fallocate(fd_, 0, 0, length) == 0) return Allocation::Done;
  if (errno == EOPNOTSUPP || errno == ENOSYS) return Allocation::Unsupported;
  if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) return Allocation::NoSpace;
  return Allocation::Failed;
}

// fdatasync flushes the data and only the metadata needed to read it back.
bool File::SyncData() { return fd_ >= 0 && fdatasync(fd_) == 0; }

void File::Close() {
  if (fd_ >= 0) close(fd_);
  // Resetting every time makes a second Close, or Close on a never-opened file, do nothing.
  fd_ = -1;
}

}  // namespace tv::files
