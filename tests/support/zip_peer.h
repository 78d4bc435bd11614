// Stand-ins for the peer ZIP tools (Python's zipfile, Info-ZIP) that the Linux tests run
// and a Windows test machine lacks: a reader of an archive's central directory and a
// writer of stored entries whose names go in byte for byte. Written from the format
// alone, sharing nothing with the archive code under test.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace tv::test::zippeer {

struct Entry {
  bool utf8;
  int method;
  std::string name;  // raw bytes
};

namespace detail {
inline uint64_t Le(const std::string& data, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(data[at + static_cast<size_t>(i)]);
  return value;
}
inline void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}
}  // namespace detail

// The central directory's entries in their order; false when the archive cannot be read.
inline bool List(const std::filesystem::path& archive, std::vector<Entry>& entries) {
  using detail::Le;
  std::ifstream in(archive, std::ios::binary);
  const std::string data(std::istreambuf_iterator<char>(in), {});
  const size_t end = data.rfind(std::string("PK\x05\x06", 4));
  if (!in || end == std::string::npos || end + 22 > data.size()) return false;
  uint64_t at = Le(data, end + 16, 4);
  if (at == 0xFFFFFFFF) {  // the ZIP64 end record, found through its locator before `end`
    if (end < 20 || Le(data, end - 20, 4) != 0x07064b50) return false;
    const uint64_t record = Le(data, end - 12, 8);
    if (record + 56 > data.size()) return false;
    at = Le(data, record + 48, 8);
  }
  entries.clear();
  while (at + 46 <= data.size() && Le(data, at, 4) == 0x02014b50) {
    const size_t name = Le(data, at + 28, 2), extra = Le(data, at + 30, 2),
                 comment = Le(data, at + 32, 2);
    if (at + 46 + name > data.size()) return false;
    entries.push_back({(Le(data, at + 8, 2) & 0x800) != 0, static_cast<int>(Le(data, at + 10, 2)),
                       data.substr(at + 46, name)});
    at += 46 + name + extra + comment;
  }
  return true;
}

// Writes `entries` (name bytes, content) as stored entries, flagged UTF-8 when `utf8`.
// Classic records only: past 65,535 entries their count reads 0xFFFF.
inline bool WriteStored(const std::filesystem::path& archive,
                        const std::vector<std::pair<std::string, std::string>>& entries,
                        bool utf8 = false) {
  using detail::Put;
  std::string out, directory;
  for (const auto& [name, content] : entries) {
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
    const size_t offset = out.size();
    std::string common;  // version needed .. name length, shared by both headers
    Put(common, 20, 2);
    Put(common, utf8 ? 0x800 : 0, 2);
    Put(common, 0, 2);     // stored
    Put(common, 0, 2);     // time
    Put(common, 0x21, 2);  // date: 1980-01-01
    Put(common, crc, 4);
    Put(common, content.size(), 4);
    Put(common, content.size(), 4);
    Put(common, name.size(), 2);
    Put(out, 0x04034b50, 4);
    out += common;
    Put(out, 0, 2);  // extra length
    out += name + content;
    Put(directory, 0x02014b50, 4);
    Put(directory, 20, 2);  // made by
    directory += common;
    Put(directory, 0, 2);  // extra length
    Put(directory, 0, 2);  // comment length
    Put(directory, 0, 2);  // disk
    Put(directory, 0, 2);  // internal attributes
    Put(directory, name.empty() || name.back() != '/' ? 0 : 0x10, 4);
    Put(directory, offset, 4);
    directory += name;
  }
  const size_t directoryAt = out.size();
  out += directory;
  Put(out, 0x06054b50, 4);
  Put(out, 0, 4);  // disks
  const size_t count = std::min<size_t>(entries.size(), 0xFFFF);
  Put(out, count, 2);
  Put(out, count, 2);
  Put(out, directory.size(), 4);
  Put(out, directoryAt, 4);
  Put(out, 0, 2);  // comment length
  std::ofstream file(archive, std::ios::binary);
  file << out;
  return static_cast<bool>(file.flush());
}

}  // namespace tv::test::zippeer
