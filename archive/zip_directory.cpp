/*
 * Reads a ZIP archive's central directory into Entry records and finds where each entry's stored
 * data begins. ReadDirectory first finds the classic end record by scanning back from the file's
 * end. It switches to the ZIP64 end record when a locator sits just before the classic one. It
 * then walks the directory headers, taking 64-bit sizes and offsets from each header's ZIP64 extra
 * field. Offsets and lengths are checked against the archive size before they are used, and a
 * failed check or a short read fails the call. ContentOffset is used per entry afterwards and
 * reads the local header to step over its name and extra field.
 */
#include "archive/zip_directory.h"

#include <algorithm>

namespace tv::zipdir {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::int64_t kEndSize = 22;
constexpr std::int64_t kLocatorSize = 20;
constexpr std::int64_t kZip64EndSize = 56;
constexpr std::int64_t kCentralSize = 46;
constexpr std::int64_t kLocalSize = 30;
// The comment length field is 16 bits, so the end record lies within the last 22 + 65,535 bytes.
constexpr std::int64_t kMaxComment = 0xFFFF;

// Reads a little-endian field of `size` bytes, starting from the most significant byte.
std::uint64_t Get(const unsigned char* at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

// A negative offset fails before any seek, and a short read fails too.
bool ReadAt(files::File& file, std::int64_t offset, void* out, size_t size) {
  size_t read = 0;
  return offset >= 0 && file.Seek(offset) && file.Read(out, size, read) && read == size;
}

// Values from the classic end record, replaced by the ZIP64 record's when one is found; count is
// the total number of headers the directory should hold.
struct End {
  std::uint64_t count = 0;
  std::uint64_t directorySize = 0;
  std::uint64_t directoryOffset = 0;
  bool zip64 = false;
};

// The last end record whose comment reaches exactly to the end of the file.
bool FindEnd(files::File& file, std::int64_t size, std::int64_t& at, unsigned char* record) {
  // Only this tail is read; for a file shorter than that it starts at byte 0.
  const std::int64_t from = std::max<std::int64_t>(0, size - kEndSize - kMaxComment);
  std::string tail(static_cast<size_t>(size - from), '\0');
  if (size < kEndSize || !ReadAt(file, from, tail.data(), tail.size())) return false;
  // Scanning backward meets the last match first; requiring the comment to end exactly at the
  // file's end rejects signature bytes that sit inside a comment.
  for (std::int64_t i = size - kEndSize; i >= from; --i) {
    const auto* p = reinterpret_cast<const unsigned char*>(tail.data() + (i - from));
    if (Get(p, 4) == kEndSignature &&
        i + kEndSize + static_cast<std::int64_t>(Get(p + 20, 2)) == size) {
      std::copy(p, p + kEndSize, record);
      at = i;
      return true;
    }
  }
  return false;
}

bool ReadEnd(files::File& file, std::int64_t size, End& end) {
  std::int64_t at = 0;
  unsigned char record[kEndSize];
  if (!FindEnd(file, size, at, record)) return false;
  end.count = Get(record + 10, 2);
  end.directorySize = Get(record + 12, 4);
  end.directoryOffset = Get(record + 16, 4);
  unsigned char locator[kLocatorSize];
  // No locator before the record means a classic archive, and its values stand.
  if (at < kLocatorSize || !ReadAt(file, at - kLocatorSize, locator, sizeof locator) ||
      Get(locator, 4) != kZip64LocatorSignature)
    return true;
  unsigned char record64[kZip64EndSize];
  const std::uint64_t offset64 = Get(locator + 8, 8);
  // The bound keeps the whole 56-byte record inside the file; a locator pointing past it or at
  // anything but a ZIP64 end record fails the read instead of falling back to the classic values.
  if (offset64 > static_cast<std::uint64_t>(size - kZip64EndSize) ||
      !ReadAt(file, static_cast<std::int64_t>(offset64), record64, sizeof record64) ||
      Get(record64, 4) != kZip64EndSignature)
    return false;
  end.count = Get(record64 + 32, 8);
  end.directorySize = Get(record64 + 40, 8);
  end.directoryOffset = Get(record64 + 48, 8);
  end.zip64 = true;
  return true;
}

// Replaces the fields the header marks 0xFFFFFFFF with the ZIP64 extra field's values, in
// the field's order: size, compressed size, local header offset.
bool ApplyZip64Extra(const unsigned char* extra, size_t length, Entry& entry) {
  // Each extra block is a 2-byte id, a 2-byte data size and the data; a block running past
  // `length` fails.
  for (size_t at = 0; at + 4 <= length;) {
    const std::uint64_t id = Get(extra + at, 2);
    const size_t dataSize = Get(extra + at + 2, 2);
    if (at + 4 + dataSize > length) return false;
    if (id == 0x0001) {
      const unsigned char* data = extra + at + 4;
      size_t used = 0;
      for (std::uint64_t* field : {&entry.size, &entry.compressedSize, &entry.localHeader}) {
        // Only fields saturated in the header appear in the block, so a header with just the local
        // offset at 0xFFFFFFFF finds it in the block's first 8 bytes.
        if (*field != 0xFFFFFFFF) continue;
        if (used + 8 > dataSize) return false;
        *field = Get(data + used, 8);
        used += 8;
      }
      return true;
    }
    at += 4 + dataSize;
  }
  // Entries with no ZIP64 block keep their header values.
  return true;
}

}  // namespace

bool ReadDirectory(files::File& archive, std::int64_t archiveSize, std::vector<Entry>& entries) {
  End end;
  if (!ReadEnd(archive, archiveSize, end)) return false;
  const auto size = static_cast<std::uint64_t>(archiveSize);
  // Written as a subtraction so that offset plus size cannot overflow.
  if (end.directoryOffset > size || end.directorySize > size - end.directoryOffset) return false;
  std::string directory(static_cast<size_t>(end.directorySize), '\0');
  if (!ReadAt(archive, static_cast<std::int64_t>(end.directoryOffset), directory.data(),
              directory.size()))
    return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(directory.data());
  for (size_t at = 0; at < directory.size();) {
    // Each header needs its fixed 46 bytes, then its name, extra field and comment, all inside the
    // directory; a truncated one fails the whole read.
    if (directory.size() - at < kCentralSize) return false;
    const unsigned char* h = bytes + at;
    if (Get(h, 4) != kCentralSignature) return false;
    const size_t nameLength = Get(h + 28, 2), extraLength = Get(h + 30, 2),
                 commentLength = Get(h + 32, 2);
    const size_t total = kCentralSize + nameLength + extraLength + commentLength;
    if (directory.size() - at < total) return false;
    Entry entry;
    entry.flags = static_cast<std::uint32_t>(Get(h + 8, 2));
    entry.method = static_cast<std::uint16_t>(Get(h + 10, 2));
    entry.crc = static_cast<std::uint32_t>(Get(h + 16, 4));
    entry.compressedSize = Get(h + 20, 4);
    entry.size = Get(h + 24, 4);
    entry.localHeader = Get(h + 42, 4);
    // The name is kept as raw bytes; flags travel with it.
    entry.rawName.assign(reinterpret_cast<const char*>(h + kCentralSize), nameLength);
    if (!ApplyZip64Extra(h + kCentralSize + nameLength, extraLength, entry)) return false;
    entries.push_back(std::move(entry));
    at += total;
  }
  // With a ZIP64 record, or when the counts already match, the count must equal the headers found.
  if (end.zip64 || entries.size() == end.count) return entries.size() == end.count;
  // A classic record from a writer with more than 65,535 entries may hold 0xFFFF or the count cut
  // to 16 bits; e.g. 70,000 headers are accepted with 65,535 or 4,464 (70,000 & 0xFFFF).
  return entries.size() > 0xFFFF && (end.count == 0xFFFF || end.count == (entries.size() & 0xFFFF));
}

bool ContentOffset(files::File& archive, std::int64_t archiveSize, const Entry& entry,
                   std::uint64_t& offset) {
  unsigned char header[kLocalSize];
  const auto size = static_cast<std::uint64_t>(archiveSize);
  if (entry.localHeader > size ||
      !ReadAt(archive, static_cast<std::int64_t>(entry.localHeader), header, sizeof header) ||
      Get(header, 4) != kLocalSignature)
    return false;
  // The local header's own name and extra lengths are used, as they may differ from the
  // directory's; e.g. a header at 100 with a 10-byte name and a 4-byte extra field puts the data
  // at 144.
  offset = entry.localHeader + kLocalSize + Get(header + 26, 2) + Get(header + 28, 2);
  // The stored data must lie wholly within the file.
  return offset <= size && entry.compressedSize <= size - offset;
}

}  // namespace tv::zipdir
