// Taking over work and mapping pieces onto the original ranges.
#include "engine/range_table.h"

#include <algorithm>

namespace tv {
namespace {

// The first byte of `piece` that its owner has not yet committed to read.
std::int64_t Unclaimed(const SegmentRecord& piece) {
  // `claimed` can run ahead of the done count while a request is under way, so the larger of the
  // two marks where unclaimed bytes begin.
  return std::max(piece.claimed, piece.start + piece.done.load());
}

// CompactPieces uses this so that merging never crosses from one original range into the next.
bool StartsARange(std::int64_t offset, const std::vector<ByteRange>& ranges) {
  for (const auto& r : ranges) {
    if (r.start == offset) return true;
  }
  return false;
}

}  // namespace

// The strict `>` means ties go to the piece earlier in the deque. A piece with nothing left is
// never taken whole, because `freeLeft` starts at 0.
SegmentRecord* TakeWork(std::deque<SegmentRecord>& pieces, int worker, double takerRate) {
  SegmentRecord* free = nullptr;
  std::int64_t freeLeft = 0;
  for (auto& p : pieces) {
    const std::int64_t left = p.length() - p.done.load();
    if (p.owner == 0 && left > freeLeft) {
      free = &p;
      freeLeft = left;
    }
  }
  if (free) {
    free->owner = worker;
    // The new owner starts claiming from the first byte not yet done, with its speed not yet
    // measured.
    free->claimed = free->start + free->done.load();
    free->rate = 0;
    return free;
  }

  // Connections whose speed is not measured yet count as typical ones.
  double known = takerRate > 0 ? takerRate : 0;
  // The taker counts as one measured connection only when its rate is known.
  int measured = takerRate > 0 ? 1 : 0;
  for (const auto& p : pieces) {
    // Only owned pieces that still have unclaimed bytes and a measured rate go into the average.
    if (p.owner != 0 && p.rate > 0 && Unclaimed(p) <= p.end) {
      known += p.rate;
      ++measured;
    }
  }
  // With nothing measured, every connection counts as 1 byte per second; only their ratios matter
  // below.
  const double typical = measured ? known / measured : 1.0;
  auto rateOf = [typical](double rate) { return rate > 0 ? rate : typical; };

  // `speed` starts with the taker's own rate, so it is the total of all connections once the taker
  // joins.
  double unclaimed = 0, speed = rateOf(takerRate), longest = 0;
  SegmentRecord* victim = nullptr;
  for (auto& p : pieces) {
    const std::int64_t left = p.end - Unclaimed(p) + 1;
    if (p.owner == 0 || left <= 0) continue;
    unclaimed += static_cast<double>(left);
    speed += rateOf(p.rate);
    // The estimated time this piece's owner needs for its unclaimed rest.
    const double time = static_cast<double>(left) / rateOf(p.rate);
    // What remains after the bytes the owner may already have in flight.
    const double room = static_cast<double>(left) - rateOf(p.rate) * kInFlightSeconds;
    // The victim is the slowest piece to finish among those that are large enough and leave at
    // least kMinTake beyond the in-flight bytes.
    if (left > kMinSplit && room >= static_cast<double>(kMinTake) && time > longest) {
      victim = &p;
      longest = time;
    }
  }
  if (!victim) return nullptr;
  const std::int64_t left = victim->end - Unclaimed(*victim) + 1;
  // The owner keeps what it fetches while all connections clear the unclaimed total. For example,
  // a 4 MB rest with owner and taker both at 1 MB/s gives speed 2, keep 2 MB, take 2 MB.
  const auto keep = static_cast<std::int64_t>(rateOf(victim->rate) * (unclaimed / speed));
  // `left` exceeds kMinSplit, which is above kMinTake, so the bounds are ordered. A keep larger
  // than `left` still hands over kMinTake.
  const std::int64_t take = std::clamp(left - keep, kMinTake, left);
  const std::int64_t from = victim->end - take + 1;
  // A deque keeps `victim` where it is while the new piece is added.
  SegmentRecord& taken = pieces.emplace_back(from, victim->end);
  taken.owner = worker;
  taken.claimed = from;
  // The victim's owner keeps the lower part, up to the new piece's first byte.
  victim->end = from - 1;
  return &taken;
}

// Sorting first makes adjacency a neighbour check.
std::vector<PieceValue> CompactPieces(const std::deque<SegmentRecord>& pieces,
                                      const std::vector<ByteRange>& ranges) {
  std::vector<PieceValue> sorted;
  for (const auto& p : pieces) sorted.push_back({p.start, p.end, p.done.load()});
  std::sort(sorted.begin(), sorted.end(),
            [](const PieceValue& a, const PieceValue& b) { return a.start < b.start; });
  std::vector<PieceValue> out;
  for (const auto& p : sorted) {
    if (!out.empty()) {
      PieceValue& last = out.back();
      // Merges only when the earlier piece is fully done, ends exactly where the next begins, and
      // the next does not open a range. The merged piece's done count is the sum, so it may still
      // be unfinished.
      if (last.done == last.end - last.start + 1 && last.end + 1 == p.start &&
          !StartsARange(p.start, ranges)) {
        last.end = p.end;
        last.done += p.done;
        continue;
      }
    }
    out.push_back(p);
  }
  return out;
}

// For example, range 0-99 with pieces 0-49 (done 50) and 50-99 (done 10) gives 60. Pieces of other
// ranges fail the `next` test and are skipped.
std::vector<std::int64_t> ContiguousDone(const std::vector<PieceValue>& pieces,
                                         const std::vector<ByteRange>& ranges) {
  std::vector<std::int64_t> done;
  for (const auto& r : ranges) {
    std::int64_t sum = 0, next = r.start;
    for (const auto& p : pieces) {
      // After a range is fully done, `next` equals the following range's start; the `p.start >
      // r.end` test keeps that range's pieces out.
      if (p.start != next || p.start > r.end) continue;
      sum += p.done;
      // An unfinished piece counts its done bytes, and the chain ends there.
      if (p.done != p.end - p.start + 1) break;
      next = p.end + 1;
    }
    done.push_back(sum);
  }
  return done;
}

// Pieces must tile the file from byte 0 without gaps or overlaps.
bool PiecesFit(const std::vector<PieceValue>& pieces, const std::vector<ByteRange>& ranges) {
  if (pieces.empty() || ranges.empty()) return false;
  size_t range = 0;
  std::int64_t next = 0;
  for (const auto& p : pieces) {
    if (p.start != next || p.end < p.start || p.done < 0 || p.done > p.end - p.start + 1)
      return false;
    while (range < ranges.size() && ranges[range].end < p.start) ++range;
    // A piece reaching past the end of its range crosses into the next one.
    if (range == ranges.size() || p.end > ranges[range].end) return false;
    next = p.end + 1;
  }
  // The last piece must end exactly at the last range's end, the last byte of the file.
  return next == ranges.back().end + 1;
}

}  // namespace tv
