// Rebalancing against nginx: a slow range is finished by the connections that are done
// with theirs, no byte is fetched twice, and a task paused after rebalancing resumes
// from its task file whether or not the reader knows the finer layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/task_paths.h"
#include "engine/task_table.h"
#include "platform/profile.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/fault_server.h"
#include "tests/support/nginx_server.h"

namespace tv {
namespace {

constexpr std::int64_t kSize = 12 * 1048576 + 5;  // four ranges of 3 MiB
// What may already be on its way to a connection that is cut short: a second at the slow
// rate, and what one read of the worker leaves in the connection's buffer.
constexpr std::int64_t kOnItsWay = 64 * 1024 + 64 * 1024;

// A range request from byte 0 gets 64 KiB/s, every other one 2 MiB/s.
test::NginxServer::Options SlowFirstRange() {
  test::NginxServer::Options options;
  options.http = "  map $http_range $range_rate { ~^bytes=0- 64k; default 2m; }";
  options.limitRate = "$range_rate";
  options.accessLog = true;
  return options;
}

struct Fetched {
  std::int64_t from, to;  // the bytes nginx sent, inclusive
  std::string range;
};

// The bytes each range answer of the log carried, the size probe's left out.
std::vector<Fetched> FetchedRanges(const std::string& log) {
  std::vector<Fetched> out;
  std::istringstream lines(log);
  std::string range, status;
  std::int64_t sent = 0;
  while (lines >> range >> status >> sent) {
    std::int64_t from = 0;
    if (status != "206" || range == "bytes=1-2" || sent == 0) continue;
    from = std::stoll(range.substr(6));
    out.push_back({from, from + sent - 1, range});
  }
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.from < b.from; });
  return out;
}

class Rebalance : public test::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    body_ = test::PatternBody(kSize, 13);
    WriteFile("www/file.bin", body_);
    path_ = GbkPath("file.bin");
    Initialise();
  }
  TaskSlot& Slot(int id) { return Engine().slots[id - 1]; }
  std::string body_, path_;
};

TEST_F(Rebalance, ASlowRangeIsFinishedByTheOthersWithNoByteFetchedTwice) {
  test::NginxServer nginx(dir() / "www", SlowFirstRange());
  ASSERT_TRUE(nginx.running()) << nginx.error();
  const int id = engine_.BT_Download(Request(nginx.Url("file.bin"), path_, 4, 1 << 20));
  ASSERT_GE(id, 1);
  // Alone, the slow range would take 48 s.
  ASSERT_TRUE(WaitUntilReleased(id, 30));
  ASSERT_EQ(engine_.LastOutcome(static_cast<TaskId>(id)), TaskOutcome::Completed);
  EXPECT_EQ(Sha256(ReadFile("file.bin")), Sha256(body_));

  // Every byte was sent once, save what was already on its way when a request was cut
  // short (nginx sends up to a second of its rate ahead).
  const auto fetched = FetchedRanges(nginx.AccessLog());
  EXPECT_GT(fetched.size(), 4u);  // the first four, then the taken-over parts
  std::int64_t next = 0;
  for (const auto& f : fetched) {
    EXPECT_LE(f.from, next) << f.range << " leaves a gap\n" << nginx.AccessLog();
    EXPECT_LE(next - f.from, kOnItsWay) << f.range << " fetched again\n" << nginx.AccessLog();
    next = std::max(next, f.to + 1);
  }
  EXPECT_EQ(next, kSize);
}

// The done counts of the task file: the Thread values' sum, and the pieces' sum and how
// many of them are unfinished.
struct Saved {
  std::int64_t threads = 0, pieces = 0;
  int pieceCount = 0, unfinished = 0;
};
Saved ReadSaved(const std::string& config) {
  Saved saved;
  for (int i = 1; i <= 4; ++i)
    saved.threads += std::stoll(profile::ReadString(config, "Info", "Thread" + std::to_string(i)));
  saved.pieceCount = std::stoi(profile::ReadString(config, "Info", "Pieces", "0"));
  for (int i = 1; i <= saved.pieceCount; ++i) {
    std::int64_t start = 0, end = 0, done = 0;
    char comma;
    std::istringstream(profile::ReadString(config, "Info", "Piece" + std::to_string(i))) >> start >>
        comma >> end >> comma >> done;
    saved.pieces += done;
    saved.unfinished += done < end - start + 1;
  }
  return saved;
}

void DropPieceLines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line, kept;
  while (std::getline(in, line)) {
    if (line.rfind("Piece", 0) != 0) kept += line + "\n";
  }
  in.close();
  std::ofstream(file, std::ios::binary) << kept;
}

// Paused after a piece was split off, the task resumes from the finer layout with one
// connection per unfinished piece; with those keys removed it resumes from the Thread
// values and fetches the split-off bytes again. Both ways the file arrives whole.
TEST_F(Rebalance, APausedRebalancedTaskResumesEitherWay) {
  test::NginxServer nginx(dir() / "www", SlowFirstRange());
  ASSERT_TRUE(nginx.running()) << nginx.error();
  const std::string url = nginx.Url("file.bin");
  const int id = engine_.BT_Download(Request(url, path_, 4, 1 << 20));
  ASSERT_GE(id, 1);
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(Slot(id).mutex);
    const auto& pieces = Slot(id).task.segments;
    return pieces.size() > 4 && pieces.back().done.load() > 0;
  }));
  ASSERT_TRUE(engine_.BT_Pause(static_cast<TaskId>(id)));
  ASSERT_TRUE(WaitUntilReleased(id));
  const auto partial = dir() / "file.bin!BT", config = dir() / "file.bin!BT.Config";
  std::filesystem::create_directory(dir() / "saved");
  for (const auto& f : {partial, config})
    std::filesystem::copy_file(f, dir() / "saved" / f.filename());
  const Saved saved = ReadSaved(TaskFilePath(PartialPath(path_)));
  // The same file, unthrottled, for the resumes.
  test::NginxServer fast(dir() / "www");
  ASSERT_TRUE(fast.running()) << fast.error();
  ASSERT_GT(saved.pieceCount, 4);
  ASSERT_GT(saved.pieces, saved.threads);  // bytes beyond a range's contiguous start

  struct Way {
    const char* what;
    bool dropPieces;
    std::int64_t resumesWith;  // bytes counted as done when the resume starts
  } ways[] = {{"with the finer layout", false, saved.pieces},
              {"with the Thread values only", true, saved.threads}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    // Removed first: MinGW's copy_file refuses to overwrite whatever the options say.
    for (const auto& f : {partial, config}) {
      std::filesystem::remove(f);
      std::filesystem::copy_file(dir() / "saved" / f.filename(), f);
    }
    if (way.dropPieces) DropPieceLines(config);
    ClearStatuses();
    std::atomic<std::int64_t> resumedWith{-1};
    OnStatus([&](int resumed, int, const std::string& message) {
      if (message == "正在启动断点续传下载...")
        resumedWith = Slot(resumed).task.downloaded.load();  // before any worker starts
    });
    const int again = engine_.BT_Download(Request(fast.Url("file.bin"), path_, 4, 1 << 20));
    ASSERT_GE(again, 1);
    ASSERT_TRUE(WaitUntilReleased(again, 60));
    OnStatus(nullptr);
    EXPECT_EQ(engine_.LastOutcome(static_cast<TaskId>(again)), TaskOutcome::Completed);
    EXPECT_EQ(Sha256(ReadFile("file.bin")), Sha256(body_));
    EXPECT_EQ(resumedWith.load(), way.resumesWith);
    if (!way.dropPieces) {
      EXPECT_TRUE(HasStatus(7, "分配线程数量：" + std::to_string(std::min(4, saved.unfinished))));
    }
  }
}

}  // namespace
}  // namespace tv
