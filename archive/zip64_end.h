// The ZIP64 end records for archives with 65,535 entries or more: the ZIP library frames
// entries and writes ZIP64 end records for large offsets, but for a large number of
// entries it only writes 0xFFFF into the classic end record, which leaves the real count
// unknown to readers.
#pragma once

#include <cstdint>
#include <string>

namespace tv::zip64 {

// Entry counts from this one on need the ZIP64 end records.
constexpr std::uint64_t kEntryLimit = 0xFFFF;

// Rewrites the end of the finished archive at `path` (GBK), which holds `entries` entries
// and no archive comment: when it needs ZIP64 end records and has none, they are put
// before a classic end record that points to them. True when the archive ends well
// (nothing to do included); false when it cannot be read or written, or does not end
// with a classic end record.
bool AddEndRecordsIfNeeded(const std::string& path, std::uint64_t entries);

}  // namespace tv::zip64
