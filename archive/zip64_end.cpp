/*
 * Makes a finished archive with 65,535 entries or more readable by adding ZIP64 end records. It
 * reads the classic end record from the file's last 22 bytes. It leaves the archive alone when the
 * count is below the limit or a ZIP64 locator already precedes that record. Otherwise it writes a
 * ZIP64 end record, its locator and a new classic end record, starting where the old classic
 * record began. Bytes builds that tail little-endian, and Get reads fields the same way.
 */
#include "archive/zip64_end.h"

#include <array>

#include "platform/files.h"

namespace tv::zip64 {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr int64_t kEndSize = 22;
constexpr int64_t kLocatorSize = 20;
constexpr std::uint16_t kZip64Version = 45;

class Bytes {
 public:
  // Appends the low `size` bytes of `value`, least significant first, as ZIP stores integers; e.g.
  // Put(0x1234, 2) gives 0x34 then 0x12.
  Bytes& Put(std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) data_.push_back(static_cast<char>(value >> (8 * i)));
    return *this;
  }
  const std::string& data() const { return data_; }

 private:
  std::string data_;
};

// Reads from the last byte down, so each earlier byte ends up lower in the value.
std::uint64_t Get(const unsigned char* at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

// A short read counts as failure, just like a failed seek.
bool ReadAt(files::File& file, int64_t offset, unsigned char* out, size_t size) {
  size_t read = 0;
  return file.Seek(offset) && file.Read(out, size, read) && read == size;
}

}  // namespace

bool AddEndRecordsIfNeeded(const std::string& path, std::uint64_t entries) {
  files::File file;
  if (!file.Open(path, files::File::Mode::ReadWrite, files::File::Create::OpenExisting))
    return false;
  const int64_t size = files::FileSize(path);
  std::array<unsigned char, kEndSize> end{};
  // The classic record is taken to be exactly the last 22 bytes, which holds only when its comment
  // length at byte 20 is zero.
  if (size < kEndSize || !ReadAt(file, size - kEndSize, end.data(), end.size()) ||
      Get(&end[0], 4) != kEndSignature || Get(&end[20], 2) != 0)
    return false;
  if (entries < kEntryLimit) return true;
  std::array<unsigned char, 4> before{};
  if (size >= kEndSize + kLocatorSize &&
      ReadAt(file, size - kEndSize - kLocatorSize, before.data(), before.size()) &&
      Get(before.data(), 4) == kZip64LocatorSignature)
    return true;  // the library wrote them for a large offset, with the full count

  // Without a locator the directory's size and offset fit the classic record.
  const std::uint64_t directorySize = Get(&end[12], 4);
  const std::uint64_t directoryOffset = Get(&end[16], 4);
  // The ZIP64 record goes where the classic record stood, so this is the offset the locator names;
  // the 98 bytes written there replace the old 22 and the file grows by 76.
  const std::uint64_t recordOffset = static_cast<std::uint64_t>(size - kEndSize);
  Bytes tail;
  // 44 is the record's length after its signature and size fields: 56 - 12.
  tail.Put(kZip64EndSignature, 4).Put(44, 8).Put(kZip64Version, 2).Put(kZip64Version, 2);
  tail.Put(0, 4).Put(0, 4).Put(entries, 8).Put(entries, 8);
  tail.Put(directorySize, 8).Put(directoryOffset, 8);
  tail.Put(kZip64LocatorSignature, 4).Put(0, 4).Put(recordOffset, 8).Put(1, 4);
  // 0xFFFF in both count fields sends readers to the ZIP64 record for the real count.
  tail.Put(kEndSignature, 4).Put(0, 2).Put(0, 2).Put(0xFFFF, 2).Put(0xFFFF, 2);
  tail.Put(directorySize, 4).Put(directoryOffset, 4).Put(0, 2);
  return file.WriteAt(static_cast<int64_t>(recordOffset), tail.data().data(), tail.data().size());
}

}  // namespace tv::zip64
