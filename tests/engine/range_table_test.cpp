// Which work a worker that has none takes over, and how pieces map onto the original
// ranges that the task file's Thread values describe.
#include "engine/range_table.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t KiB = 1 << 10;

struct Piece {
  std::int64_t start, end, done;
  int owner;
  double rate;
  std::int64_t claimed = -1;  // start + done when not given
};

struct TakeRow {
  const char* what;
  std::vector<Piece> pieces;
  double takerRate;
  // The piece taken begins within [fromLo, fromHi] and ends at `to`; -1: nothing taken.
  std::int64_t fromLo, fromHi, to;
  size_t victim = 0;  // the piece that was split (its end moves to just below the taken one)
};
void PrintTo(const TakeRow& row, std::ostream* out) { *out << row.what; }

class TakeWorkTable : public ::testing::TestWithParam<TakeRow> {};

TEST_P(TakeWorkTable, TakesTheRightPart) {
  const TakeRow& row = GetParam();
  std::deque<SegmentRecord> pieces;
  for (const Piece& p : row.pieces) {
    SegmentRecord& s = pieces.emplace_back(p.start, p.end, p.done);
    s.owner = p.owner;
    s.rate = p.rate;
    s.claimed = p.claimed >= 0 ? p.claimed : p.start + p.done;
  }
  const size_t before = pieces.size();
  SegmentRecord* taken = TakeWork(pieces, 9, row.takerRate);
  if (row.to < 0) {
    EXPECT_EQ(taken, nullptr);
    EXPECT_EQ(pieces.size(), before);
    return;
  }
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->owner, 9);
  EXPECT_GE(taken->start + taken->done.load(), row.fromLo);
  EXPECT_LE(taken->start + taken->done.load(), row.fromHi);
  EXPECT_EQ(taken->end, row.to);
  if (pieces.size() > before) {  // a split: the owner now stops just below the taker
    EXPECT_EQ(pieces[row.victim].end, taken->start - 1);
    EXPECT_GE(taken->start, pieces[row.victim].claimed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TakeWorkTable,
    ::testing::Values(TakeRow{"a piece nobody fetches is taken whole, the one with most left first",
                              {{0, 4 * MiB - 1, MiB, 0, 0},
                               {4 * MiB, 8 * MiB - 1, 0, 0, 0},
                               {8 * MiB, 20 * MiB - 1, 0, 2, MiB}},
                              MiB,
                              4 * MiB,
                              4 * MiB,
                              8 * MiB - 1},
                      TakeRow{"two equally fast connections share the rest in halves",
                              {{0, 10 * MiB - 1, 0, 1, MiB}},
                              MiB,
                              5 * MiB,
                              5 * MiB,
                              10 * MiB - 1},
                      // It keeps what it fetches while the taker fetches the rest.
                      TakeRow{"a slow owner keeps little",
                              {{0, 10 * MiB - 1, 0, 1, 64 * KiB}},
                              4 * MiB,
                              128 * KiB,
                              192 * KiB,
                              10 * MiB - 1},
                      TakeRow{"the piece that would take longest is split, not the largest",
                              {{0, 4 * MiB - 1, 0, 1, 64 * KiB},
                               {4 * MiB, 40 * MiB - 1, 0, 2, 4 * MiB}},
                              4 * MiB,
                              64 * KiB,
                              MiB,
                              4 * MiB - 1},
                      TakeRow{"bytes the owner has claimed stay with it",
                              {{0, 10 * MiB - 1, 0, 1, MiB, 8 * MiB}},
                              MiB,
                              9 * MiB,
                              9 * MiB,
                              10 * MiB - 1},
                      TakeRow{"no split of a remainder below the minimum",
                              {{0, MiB - 1, 0, 1, 64 * KiB}},
                              MiB,
                              -1,
                              -1,
                              -1},
                      TakeRow{"no split of what a fast owner fetches within a second",
                              {{0, 3 * MiB - 1, 0, 1, 4 * MiB}},
                              4 * MiB,
                              -1,
                              -1,
                              -1},
                      TakeRow{"finished pieces are never taken",
                              {{0, 4 * MiB - 1, 4 * MiB, 0, 0}},
                              MiB,
                              -1,
                              -1,
                              -1}));

TEST(RangeTable, PiecesMapOntoTheOriginalRanges) {
  const std::vector<ByteRange> ranges = {{0, 999}, {1000, 1999}};
  std::deque<SegmentRecord> pieces;
  pieces.emplace_back(1500, 1999, 500);  // split off range 2 and finished
  pieces.emplace_back(0, 499, 500);
  pieces.emplace_back(500, 999, 100);  // split off range 1
  pieces.emplace_back(1000, 1499, 20);
  const auto compact = CompactPieces(pieces, ranges);
  // A finished piece merges with the next one of its range, never across ranges.
  EXPECT_EQ(compact, (std::vector<PieceValue>{{0, 999, 600}, {1000, 1499, 20}, {1500, 1999, 500}}));
  EXPECT_TRUE(PiecesFit(compact, ranges));
  // The bytes of range 2's upper piece do not count: they are not contiguous from its start.
  EXPECT_EQ(ContiguousDone(compact, ranges), (std::vector<std::int64_t>{600, 20}));

  const std::vector<PieceValue> misfits[] = {
      {{0, 999, 0}, {1001, 1999, 0}},     // a gap
      {{0, 1099, 0}, {1100, 1999, 0}},    // across two ranges
      {{0, 999, 1001}, {1000, 1999, 0}},  // more done than the piece holds
      {{0, 999, 0}, {1000, 1998, 0}},     // short of the end
      {{0, 999, -1}, {1000, 1999, 0}},    // negative progress
  };
  for (const auto& misfit : misfits) EXPECT_FALSE(PiecesFit(misfit, ranges));
}

}  // namespace
}  // namespace tv
