// The shared table of a task's pieces: which worker fetches which bytes, how a worker
// that runs out of work takes over part of another's, and how the pieces map onto the
// original one-per-worker ranges that the task file's Thread values describe.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/partition.h"
#include "engine/task_table.h"

namespace tv {

// A remainder is split only above this: a request for less costs more than it saves.
inline constexpr std::int64_t kMinSplit = 1 << 20;
// The least a worker takes when it splits a piece.
inline constexpr std::int64_t kMinTake = 512 << 10;
// No piece is split whose owner fetches its rest within about this time: the server may
// have sent that much already, and it would come twice.
inline constexpr double kInFlightSeconds = 1.0;

struct PieceValue {
  std::int64_t start = 0, end = 0, done = 0;
  bool operator==(const PieceValue&) const = default;
};

// Work for a worker that has none; the caller holds the slot's mutex. A piece that
// nobody fetches is taken whole (the one with most left first). Otherwise the piece that
// would take longest to finish is split when more than kMinSplit of it is unclaimed: its
// owner keeps what it can fetch by the time all connections together should be done
// (half, when two equally fast connections are left), the taker the upper rest, at least
// kMinTake. A piece whose owner fetches its rest within kInFlightSeconds is left alone. `takerRate`
// is the taker's recent bytes per second (0 when unknown). The piece taken, owned by `worker`, or
// nullptr when there is nothing worth taking.
SegmentRecord* TakeWork(std::deque<SegmentRecord>& pieces, int worker, double takerRate);

// The pieces in file order, each finished piece merged with the next one of the same
// original range (the file then needs fewer lines).
std::vector<PieceValue> CompactPieces(const std::deque<SegmentRecord>& pieces,
                                      const std::vector<ByteRange>& ranges);

// For each original range, the bytes done contiguously from its start; `pieces` in file
// order.
std::vector<std::int64_t> ContiguousDone(const std::vector<PieceValue>& pieces,
                                         const std::vector<ByteRange>& ranges);

// Whether `pieces` (in file order) cover the ranges exactly, none crossing from one
// range into the next, each with a count of done bytes within its length.
bool PiecesFit(const std::vector<PieceValue>& pieces, const std::vector<ByteRange>& ranges);

}  // namespace tv
