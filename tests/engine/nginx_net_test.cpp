// Downloads from a real server, nginx on a loopback port, across the size classes of the
// partition and one large file; every file must arrive byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/task_table.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/fault_server.h"
#include "tests/support/nginx_server.h"

namespace tv {
namespace {

struct SizeRow {
  size_t size;
  int workers;
};
void PrintTo(const SizeRow& row, std::ostream* out) { *out << row.size << " bytes"; }

class NginxDownload : public test::EngineFixture, public ::testing::WithParamInterface<SizeRow> {};

TEST_P(NginxDownload, ArrivesWholeWithTheWorkersOfItsSizeClass) {
  const SizeRow row = GetParam();
  const std::string body = test::PatternBody(row.size, static_cast<unsigned>(row.size));
  WriteFile("www/file.bin", body);
  test::NginxServer nginx(dir() / "www");
  ASSERT_TRUE(nginx.running()) << nginx.error();
  Initialise();
  const int id = engine_.BT_Download(Request(nginx.Url("file.bin"), GbkPath("file.bin")));
  ASSERT_GE(id, 1);
  ASSERT_TRUE(WaitUntilReleased(id, 120));
  EXPECT_EQ(LastStatus().code, 3);
  EXPECT_EQ(Sha256(ReadFile("file.bin")), Sha256(body));
  // A released slot keeps the worker count its partition chose.
  EXPECT_EQ(Engine().slots[id - 1].request.threadCount, row.workers);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NginxDownload,
                         ::testing::Values(SizeRow{1, 1}, SizeRow{2, 1}, SizeRow{103423, 1},
                                           SizeRow{103424, 2}, SizeRow{513024, 3},
                                           SizeRow{1000003, 3}, SizeRow{2049024, 5},
                                           SizeRow{48 * 1024 * 1024 + 7, 5}));

// A sparse file past 2 GiB: marks at its ends and around 2 GiB show
// any offset or count that went through 32 bits. Paused half way, then continued, so the
// resume reads positions beyond 2 GiB back from the task file.
class BigFile : public test::EngineFixture {};

TEST_F(BigFile, PastTwoGiBDownloadsAndResumes) {
  constexpr std::int64_t kSize = (std::int64_t{1} << 31) + 3 * 1048576 + 5;
  const std::int64_t marks[] = {0, (std::int64_t{1} << 31) - 2048,  // straddles 2 GiB
                                (std::int64_t{1} << 31) + 8192, kSize - 4096};
  std::filesystem::create_directories(dir() / "www");
  {
    std::fstream out(dir() / "www/big.bin", std::ios::out | std::ios::binary);
    for (std::int64_t at : marks) {
      out.seekp(at);
      const std::string mark = test::PatternBody(4096, static_cast<unsigned>(at));
      out.write(mark.data(), 4096);
    }
  }
  std::filesystem::resize_file(dir() / "www/big.bin", kSize);
  test::NginxServer nginx(dir() / "www");
  ASSERT_TRUE(nginx.running()) << nginx.error();
  Initialise();
  const int id = engine_.BT_Download(Request(nginx.Url("big.bin"), GbkPath("big.bin"), 5, 1 << 20));
  ASSERT_GE(id, 1);
  TaskSlot& slot = Engine().slots[id - 1];
  ASSERT_TRUE(WaitFor([&] { return slot.task.downloaded.load() > kSize / 2; }, 120));
  ASSERT_TRUE(engine_.BT_Pause(static_cast<TaskId>(id)));
  ASSERT_TRUE(engine_.BT_Continue(static_cast<TaskId>(id)));
  ASSERT_TRUE(WaitUntilReleased(id, 120));
  ASSERT_EQ(engine_.LastOutcome(static_cast<TaskId>(id)), TaskOutcome::Completed);
  EXPECT_TRUE(HasStatus(1, "正在启动断点续传下载..."));  // taken up from the task file

  ASSERT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(dir() / "big.bin")), kSize);
  std::ifstream in(dir() / "big.bin", std::ios::binary);
  for (std::int64_t at : marks) {
    std::string got(4096, '\0');
    in.seekg(at);
    in.read(got.data(), 4096);
    EXPECT_TRUE(got == test::PatternBody(4096, static_cast<unsigned>(at))) << "at " << at;
  }
  const auto last = progress().back();
  EXPECT_EQ(last.fileSize, kSize);
  EXPECT_EQ(last.downloaded, kSize);
}

}  // namespace
}  // namespace tv
