// The central directory of a ZIP archive, read from its end records, ZIP64 ones included
// wherever they are present (the ZIP library's reader misses ZIP64 sizes and offsets on
// 64-bit systems), and the place of each entry's content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace tv::zipdir {

struct Entry {
  std::string rawName;  // the name's bytes as stored
  std::uint32_t flags = 0;
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t localHeader = 0;  // offset of the entry's local header
};

// Every entry in directory order. False when the end record or a directory header is
// missing or damaged, the directory lies outside the file, or its entry count does not
// match the entries found. Without ZIP64 end records, a directory of more than 65,535
// entries may give its count as 0xFFFF or as the count's low 16 bits, as writers that
// lack those records leave it.
bool ReadDirectory(files::File& archive, std::int64_t archiveSize, std::vector<Entry>& entries);

// The offset where `entry`'s content begins, after its local header; false when that
// header is missing or the content would run past `archiveSize`.
bool ContentOffset(files::File& archive, std::int64_t archiveSize, const Entry& entry,
                   std::uint64_t& offset);

}  // namespace tv::zipdir
