// ExtractZip: a ZIP archive into a folder. The directory is read and every name checked
// before anything is written; each file goes to a temporary name beside its target and
// is renamed over it only when its content arrived whole and matched its checksum.
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "archive/archive_control.h"
#include "archive/zip_directory.h"
#include "archive/zip_names.h"
#include "platform/files.h"

namespace tv {
namespace {

constexpr size_t kBufferSize = 1 << 20;
constexpr const char* kTempSuffix = "~tvpart";
constexpr std::uint32_t kEncryptedFlag = 1;

struct Entry {
  zipdir::Entry stored;
  std::string name;  // GBK, "?" for each character GBK cannot hold
  std::string utf8;  // the UTF-8 name when GBK cannot hold it; the entry is written natively
  bool folder = false;
};

// The archive begins with a local file header (signature PK 3 4) of an entry with a name.
bool StartsWithNamedEntry(files::File& file) {
  unsigned char header[30];
  size_t read = 0;
  if (!file.Seek(0) || !file.Read(header, sizeof header, read) || read < sizeof header)
    return false;
  const bool signature = header[0] == 'P' && header[1] == 'K' && header[2] == 3 && header[3] == 4;
  return signature && (header[26] | header[27] << 8) != 0;
}

// Every entry's name in archive order; false for a damaged directory or a name that could
// not be written safely inside the target folder.
bool ReadEntries(files::File& file, std::int64_t size, std::vector<Entry>& entries) {
  std::vector<zipdir::Entry> stored;
  if (!zipdir::ReadDirectory(file, size, stored)) return false;
  for (zipdir::Entry& s : stored) {
    Entry entry;
    if (!zipnames::ToGbk(s.rawName, s.flags, entry.name)) {
      if (!zipnames::IsUtf8(s.rawName)) return false;  // flagged UTF-8 but damaged
      entry.utf8 = s.rawName;
    }
    // "?" keeps every separator and dot of the name, so the check holds for both forms.
    if (!zipnames::IsSafe(entry.name)) return false;
    entry.folder = zipnames::IsFolderEntry(entry.name);
    entry.stored = std::move(s);
    entries.push_back(std::move(entry));
  }
  return true;
}

// Raw inflate of one entry at a time; the stream is reset between entries.
class Inflater {
 public:
  Inflater() { ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ready_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool ready() const { return ready_; }
  void Reset() { inflateReset(&stream_); }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

// Takes the content as it comes; false when it could not be written.
using Sink = std::function<bool(const char* data, size_t size)>;

// Copies or inflates the entry's content into a sink; true only for the whole content of
// the recorded size and checksum.
class ContentReader {
 public:
  ContentReader(files::File& archive, std::int64_t archiveSize)
      : archive_(archive), archiveSize_(archiveSize) {}

  bool CopyTo(const zipdir::Entry& entry, const Sink& out) {
    std::uint64_t offset = 0;
    if ((entry.flags & kEncryptedFlag) || (entry.method != 0 && entry.method != Z_DEFLATED) ||
        !inflater_.ready() || !zipdir::ContentOffset(archive_, archiveSize_, entry, offset) ||
        !archive_.Seek(static_cast<std::int64_t>(offset)))
      return false;
    inflater_.Reset();
    limit_ = entry.size;
    std::uint64_t left = entry.compressedSize, written = 0;
    uLong crc = crc32(0, nullptr, 0);
    bool ended = entry.method == 0;
    for (;;) {
      size_t n = 0;
      const size_t want = static_cast<size_t>(std::min<std::uint64_t>(left, in_.size()));
      if (want > 0 && (!archive_.Read(in_.data(), want, n) || n != want)) return false;
      left -= n;
      if (entry.method == 0) {
        if (n == 0) break;
        if (!Emit(out, in_.data(), n, crc, written)) return false;
        continue;
      }
      if (!Inflate(out, n, crc, written, ended)) return false;
      if (ended || left == 0) break;
    }
    return ended && left == 0 && written == entry.size && crc == entry.crc;
  }

 private:
  bool Emit(const Sink& out, const char* data, size_t n, uLong& crc, std::uint64_t& written) {
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n));
    written += n;
    // Past the recorded size the content is wrong anyway: stop before filling the disk.
    return written <= limit_ && out(data, n);
  }

  bool Inflate(const Sink& out, size_t n, uLong& crc, std::uint64_t& written, bool& ended) {
    z_stream& z = inflater_.stream();
    z.next_in = reinterpret_cast<Bytef*>(in_.data());
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = reinterpret_cast<Bytef*>(out_.data());
      z.avail_out = static_cast<uInt>(out_.size());
      const int status = inflate(&z, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
      const size_t produced = out_.size() - z.avail_out;
      if (produced && !Emit(out, out_.data(), produced, crc, written)) return false;
      if (status == Z_STREAM_END) {
        ended = true;
        return true;
      }
      if (status == Z_BUF_ERROR && produced == 0) return n != 0;  // needs more input
    } while (z.avail_in > 0 || z.avail_out == 0);
    return true;
  }

  files::File& archive_;
  std::int64_t archiveSize_;
  std::uint64_t limit_ = 0;
  Inflater inflater_;
  std::vector<char> in_ = std::vector<char>(kBufferSize);
  std::vector<char> out_ = std::vector<char>(kBufferSize);
};

class Extractor {
 public:
  Extractor(files::File& archive, std::int64_t archiveSize, std::string folder)
      : content_(archive, archiveSize), folder_(std::move(folder)) {
    nativeFolderKnown_ = files::ToNative(folder_, nativeFolder_);
  }

  std::string Target(const Entry& entry) const { return zipnames::TargetPath(folder_, entry.name); }

  bool Write(const Entry& entry, const std::string& target) {
    if (!entry.utf8.empty()) return WriteNative(entry);
    return entry.folder ? WriteFolder(target) : WriteFile(target, entry.stored);
  }

 private:
  bool WriteFolder(const std::string& target) {
    return files::IsDirectory(target) || files::CreateDirs(target);
  }

  bool WriteFile(const std::string& target, const zipdir::Entry& entry) {
    const std::string parent = zipnames::ParentPath(target);
    if (parent != lastParent_) {
      if (!parent.empty() && !files::IsDirectory(parent) && !files::CreateDirs(parent))
        return false;
      lastParent_ = parent;
    }
    const std::string temp = target + kTempSuffix;
    files::File out;
    bool ok =
        out.Open(temp, files::File::Mode::ReadWrite, files::File::Create::CreateAlways) &&
        content_.CopyTo(entry, [&out](const char* data, size_t n) { return out.Write(data, n); });
    out.Close();
    if (ok && files::ReplaceFile(temp, target)) return true;
    files::DeleteFile(temp);
    return false;
  }

  // A name GBK cannot hold has no core path, so it is written by its UTF-8 name below
  // the folder's native path, the same way: a temporary file renamed over the target.
  bool WriteNative(const Entry& entry) {
    if (!nativeFolderKnown_) return false;
    std::u8string relative(entry.utf8.begin(), entry.utf8.end());
    for (char8_t& c : relative)
      if (c == u8'\\') c = u8'/';
    const std::filesystem::path target = nativeFolder_ / std::filesystem::path(relative);
    std::error_code ec;
    if (entry.folder) {
      std::filesystem::create_directories(target, ec);
      return std::filesystem::is_directory(target, ec);
    }
    std::filesystem::create_directories(target.parent_path(), ec);
    std::filesystem::path temp = target;
    temp += kTempSuffix;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    bool ok = out && content_.CopyTo(entry.stored, [&out](const char* data, size_t n) {
      return static_cast<bool>(out.write(data, static_cast<std::streamsize>(n)));
    });
    out.close();
    ok = ok && !out.fail();
    if (ok) std::filesystem::rename(temp, target, ec);
    if (ok && !ec) return true;
    std::filesystem::remove(temp, ec);
    return false;
  }

  ContentReader content_;
  std::string folder_;
  std::filesystem::path nativeFolder_;
  bool nativeFolderKnown_ = false;
  std::string lastParent_;
};

int Percent(size_t index, size_t total) {
  return static_cast<int>(static_cast<double>(index) / static_cast<double>(total) * 100.0);
}

}  // namespace

int ArchiveControl::ExtractZip(const std::string& archive, const std::string& folder) {
  if (archive.empty() || folder.empty()) return -1;
  bool counted = false;
  const int result = [&] {
    if (!files::Exists(archive)) return -1;
    if (!files::Exists(folder) && !files::CreateDirs(folder)) return 0;
    files::File file;
    if (!file.Open(archive, files::File::Mode::Read, files::File::Create::OpenExisting) ||
        !StartsWithNamedEntry(file))
      return 0;
    const std::int64_t size = files::FileSize(archive);
    std::vector<Entry> entries;
    if (!ReadEntries(file, size, entries) || entries.empty()) return 0;
    counted = true;
    Extractor extractor(file, size, folder);
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string target = extractor.Target(entries[i]);
      if (!extractor.Write(entries[i], target)) return 0;
      Report(ExtractProgress, target, Percent(i, entries.size()));
    }
    return 1;
  }();
  Raise(ExtractProgress, counted ? 100 : 0);
  return result;
}

}  // namespace tv
