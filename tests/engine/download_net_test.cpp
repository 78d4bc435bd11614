// Whole downloads against the loopback fault server: the happy path, every way a server
// can misbehave (each must end as a failure that a later resume repairs), a resource
// that changes between pause and resume, and output writes that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "engine/download_worker.h"
#include "engine/task_paths.h"
#include "engine/task_table.h"
#include "platform/profile.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/fault_server.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/gbk_assert.h"

namespace tv {
namespace {

constexpr size_t kSize = 2049024;  // five workers of 409804 or 409808 bytes

class Download : public test::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_TRUE(server_.running());
    body_ = test::PatternBody(kSize, 1);
    path_ = GbkPath("地图包.zip");
    Initialise();
  }

  std::string Url() const { return server_.Url("/pack.zip"); }
  static std::string Name(std::string_view suffix) {
    return std::filesystem::path(u8"地图包.zip").string() + std::string(suffix);
  }
  std::string OnDisk(std::string_view suffix = "") const { return ReadFile(Name(suffix)); }
  bool Exists(std::string_view suffix = "") const {
    return std::filesystem::exists(dir() / Name(suffix));
  }

  test::FaultRow Honest(const std::string& body, const std::string& etag = "\"v1\"") {
    test::FaultRow row;
    row.body = body;
    row.etag = etag;
    return row;
  }
  // The size probe gets an honest answer; every segment request gets `fault`.
  test::FaultRow Faulty(test::FaultRow fault) {
    test::FaultRow row;
    const std::string body = body_;
    row.respond = [body, fault](const test::RecordedRequest& request) {
      test::FaultRow answer = fault;
      if (request.Header("Range") == "bytes=1-2") answer = test::FaultRow{};
      answer.body = body;
      return answer;
    };
    return row;
  }

  // `row` for the size probe and the first answer to each of five workers, then 500 for
  // every later request: the download ends failed, leaving its partial and task files.
  static test::FaultRow FailsAfterFirstAnswers(test::FaultRow row, int answers = 6) {
    auto count = std::make_shared<std::atomic<int>>(0);
    test::FaultRow wrapper;
    wrapper.respond = [row, count, answers](const test::RecordedRequest&) {
      if (count->fetch_add(1) < answers) return row;
      test::FaultRow refused;
      refused.status = 500;
      refused.body = "down";
      return refused;
    };
    return wrapper;
  }

  // Runs one download to its end; the ID it got.
  int RunToEnd(int threads = 5) {
    const int id = engine_.BT_Download(Request(Url(), path_, threads));
    EXPECT_GE(id, 1);
    EXPECT_TRUE(WaitUntilReleased(id));
    return id;
  }

  // Every progress value of the task file counts only bytes that are on disk and right.
  void ExpectTaskFileTruthful() {
    const std::string config = TaskFilePath(PartialPath(path_));
    const std::string partial = OnDisk(kPartialSuffix);
    ASSERT_EQ(partial.size(), kSize);
    const int n = std::stoi(profile::ReadString(config, "Task", "InitThreadCount", "0"));
    ASSERT_GE(n, 1);
    const size_t per = kSize / n;
    for (int i = 0; i < n; ++i) {
      const int done =
          std::stoi(profile::ReadString(config, "Info", "Thread" + std::to_string(i + 1), "0"));
      const size_t start = per * i;
      EXPECT_EQ(partial.compare(start, done, body_, start, done), 0) << "segment " << i + 1;
    }
  }

  test::FaultServer server_;
  std::string body_;
  std::string path_;
};

TEST_F(Download, FreshDownloadArrivesWholeWithItsNotifications) {
  server_.SetRow("/pack.zip", Honest(body_));
  WriteFile(u8"地图包.zip", "an older file at the target path");
  DownloadRequest request = Request(Url(), path_, 0, 2048);
  const int id = engine_.BT_Download(request);
  ASSERT_EQ(id, 1);
  EXPECT_EQ(request.threadCount, 0);  // the caller's record is never changed
  EXPECT_EQ(request.blockSize, 2048);
  ASSERT_TRUE(WaitUntilReleased(id));

  EXPECT_EQ(Sha256(OnDisk()), Sha256(body_));
  EXPECT_FALSE(Exists(kPartialSuffix));
  EXPECT_FALSE(Exists(kTaskFileSuffix));
  EXPECT_TRUE(HasStatus(99, "任务启动中,任务ID：1"));
  EXPECT_TRUE(HasStatus(7, "分配线程数量：3"));  // 0 threads became 3
  const auto last = LastStatus();
  EXPECT_EQ(last.code, 3);
  EXPECT_GBK_EQ(last.message, "下载完毕");
  EXPECT_GBK_EQ(last.path, PartialPath(path_));
  // The finishing report: 100 percent, and no task left running for the total speed.
  const auto reports = progress();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().downloaded, static_cast<int>(kSize));
  EXPECT_FLOAT_EQ(reports.back().percent, 100.0f);
  EXPECT_FLOAT_EQ(reports.back().total, -1.0f);

  std::vector<std::string> ranges;
  for (const auto& r : server_.Requests("/pack.zip")) {
    if (r.Header("Range") != "bytes=1-2") ranges.push_back(r.Header("Range"));
  }
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-683007", "bytes=1366016-2049023",
                                              "bytes=683008-1366015"}));
}

// How a row's download must end: its last status, whether its partial and task files
// are left for a resume, and whether the next run against an honest server completes.
struct End {
  TaskStatus last = TaskStatus::Error;
  bool filesLeft = true;
  const char* lastMessage = nullptr;  // checked when given
};

struct FaultCase {
  const char* what;
  test::FaultRow fault;
  End end = {};
  bool probeToo = false;  // the size probe meets the fault as well
  int threads = 5;
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

test::FaultRow Row(std::function<void(test::FaultRow&)> set) {
  test::FaultRow row;
  set(row);
  return row;
}

class DownloadFaults : public Download, public ::testing::WithParamInterface<FaultCase> {};

// A misbehaving server ends the task as failed, never as complete, and the saved
// progress is only ever bytes that are right; the next run repairs the download.
TEST_P(DownloadFaults, FailWithoutDamageAndResumeToTheRightFile) {
  const FaultCase& c = GetParam();
  server_.SetRow("/pack.zip", c.probeToo ? c.fault : Faulty(c.fault));
  const int id = RunToEnd(c.threads);
  EXPECT_EQ(CountCode(3), 0) << c.what;
  EXPECT_EQ(LastStatus().code, static_cast<int>(c.end.last));
  if (c.end.lastMessage) EXPECT_GBK_EQ(LastStatus().message, c.end.lastMessage);
  EXPECT_EQ(engine_.LastOutcome(static_cast<TaskId>(id)), TaskOutcome::Failed);
  EXPECT_FALSE(Exists());
  EXPECT_FALSE(engine_.BT_TaskExists(static_cast<TaskId>(id)));  // the slot is free again
  // Bytes of a broken answer are kept only as far as they are right.
  EXPECT_EQ(Exists(kPartialSuffix), c.end.filesLeft);
  EXPECT_EQ(Exists(kTaskFileSuffix), c.end.filesLeft);
  if (c.end.filesLeft) ExpectTaskFileTruthful();

  server_.SetRow("/pack.zip", Honest(body_));
  ClearStatuses();
  RunToEnd();
  EXPECT_EQ(HasStatus(1, "正在启动断点续传下载..."), c.end.filesLeft);
  EXPECT_EQ(LastStatus().code, 3);
  EXPECT_EQ(Sha256(OnDisk()), Sha256(body_)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DownloadFaults,
    ::testing::Values(
        FaultCase{"range ignored", Row([](auto& r) { r.honourRange = false; })},
        FaultCase{"wrong range", Row([](auto& r) { r.contentRange = "bytes 0-99/2049024"; })},
        FaultCase{"200 labelled as a range", Row([](auto& r) { r.rangeStatus = 200; })},
        FaultCase{"error page", Row([](auto& r) {
                    r.status = 500;
                    r.contentType = "text/html";
                  })},
        FaultCase{"not found", Row([](auto& r) { r.status = 404; })},
        // A Content-Length short of the range: the answer is not what was asked for.
        FaultCase{"short body", Row([](auto& r) {
                    r.fault = test::Fault::ShortBody;
                    r.faultAfter = 50000;
                  })},
        // Every segment answer names another total than the size probe found: bytes of
        // two versions are never kept for a resume.
        FaultCase{"keeps changing",
                  Row([](auto& r) { r.contentRange = "bytes 0-683007/3000000"; }),
                  {TaskStatus::Error, false},
                  false,
                  3},
        // No size, no task: it ends at once.
        FaultCase{
            "size probe not found",
            Row([](auto& r) { r.status = 404; }),
            {TaskStatus::SizeUnknown, false, "获取文件大小出错,无法下载,请检查该资源是否有效"},
            true}));

TEST_F(Download, ResourceChangedSincePauseStartsAfresh) {
  test::FaultRow first = Honest(body_, "\"v1\"");
  first.fault = test::Fault::CloseAfter;
  first.faultAfter = 50000;
  server_.SetRow("/pack.zip", FailsAfterFirstAnswers(first));
  RunToEnd();
  ASSERT_TRUE(Exists(kTaskFileSuffix));
  EXPECT_EQ(profile::ReadString(TaskFilePath(PartialPath(path_)), "Info", "ETag"), "\"v1\"");

  const std::string second = test::PatternBody(kSize, 2);
  server_.SetRow("/pack.zip", Honest(second, "\"v2\""));
  ClearStatuses();
  RunToEnd();
  EXPECT_TRUE(HasStatus(1, "服务器上的文件已更改,重新开始下载..."));
  EXPECT_EQ(LastStatus().code, 3);
  EXPECT_EQ(Sha256(OnDisk()), Sha256(second));
  bool askedIfRange = false;
  for (const auto& r : server_.Requests("/pack.zip"))
    askedIfRange |= r.Header("If-Range") == "\"v1\"";
  EXPECT_TRUE(askedIfRange);
}

// A pause that arrives while the task starts afresh after a change of the resource ends
// the task; the download does not go on by itself.
TEST_F(Download, PauseDuringAChangedResourceRestartStands) {
  test::FaultRow first = Honest(body_, "\"v1\"");
  first.fault = test::Fault::CloseAfter;
  first.faultAfter = 50000;
  server_.SetRow("/pack.zip", FailsAfterFirstAnswers(first));
  RunToEnd();
  ASSERT_TRUE(Exists(kTaskFileSuffix));

  const std::string second = test::PatternBody(kSize, 2);
  server_.SetRow("/pack.zip", Honest(second, "\"v2\""));
  ClearStatuses();
  std::atomic<int> pausedId{0};
  OnStatus([&](int id, int, const std::string& message) {
    if (message == "服务器上的文件已更改,重新开始下载..." && pausedId.exchange(id) == 0)
      engine_.BT_Pause(static_cast<TaskId>(id));
  });
  const int id = RunToEnd();
  OnStatus(nullptr);
  ASSERT_EQ(pausedId.load(), id);
  EXPECT_EQ(CountCode(3), 0);
  EXPECT_EQ(LastStatus().code, 4);
  EXPECT_EQ(engine_.LastOutcome(static_cast<TaskId>(id)), TaskOutcome::Interrupted);
  EXPECT_FALSE(Exists());

  ClearStatuses();
  RunToEnd();
  EXPECT_EQ(LastStatus().code, 3);
  EXPECT_EQ(Sha256(OnDisk()), Sha256(second));
}

// A task file is taken up for the file it names however either path is spelt; one that
// names another file is refused and that file is never written.
TEST_F(Download, ResumeMatchesTheFileNotItsSpelling) {
  test::FaultRow broken = Honest(body_);
  broken.fault = test::Fault::CloseAfter;
  broken.faultAfter = 50000;
  struct Row {
    const char* what;
    std::string firstPath;  // where the interrupted run downloaded
    bool otherFile;         // the task file is then pointed at a copy elsewhere
    bool resumes;
  } rows[] = {
      {"same spelling", path_, false, true},
      {"another spelling", GbkPath(".\\sub\\..\\地图包.zip"), false, true},
      {"another file", path_, true, false},
  };
  std::filesystem::create_directory(dir() / "sub");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    server_.SetRow("/pack.zip", FailsAfterFirstAnswers(broken));
    std::filesystem::remove(dir() / Name(""));
    ASSERT_GE(engine_.BT_Download(Request(Url(), row.firstPath)), 1);
    ASSERT_TRUE(WaitUntilReleased(1));
    ASSERT_TRUE(Exists(kTaskFileSuffix));
    const std::string config = TaskFilePath(PartialPath(path_));
    std::string elsewhere;
    if (row.otherFile) {
      std::filesystem::copy_file(dir() / Name(kPartialSuffix), dir() / "sub" / "copy!BT",
                                 std::filesystem::copy_options::overwrite_existing);
      elsewhere = ReadFile("sub/copy!BT");
      profile::WriteString(config, "Task", "LocatName", GbkPath("sub\\copy!BT"));
    }
    server_.SetRow("/pack.zip", Honest(body_));
    ClearStatuses();
    const int id = engine_.BT_Download(Request(Url(), path_));
    if (id >= 1) ASSERT_TRUE(WaitUntilReleased(id));
    EXPECT_EQ(HasStatus(1, "正在启动断点续传下载..."), row.resumes);
    if (row.resumes) {
      EXPECT_EQ(LastStatus().code, 3);
      EXPECT_EQ(Sha256(OnDisk()), Sha256(body_));
    } else {
      EXPECT_EQ(id, -1);
      EXPECT_TRUE(HasStatus(98, "断点持续失败，原因：配置文件不存在，或被改过！"));
      EXPECT_EQ(ReadFile("sub/copy!BT"), elsewhere);
      std::filesystem::remove(dir() / Name(kPartialSuffix));
      std::filesystem::remove(dir() / Name(kTaskFileSuffix));
    }
  }
}

// "?" and "*" in a name are plain characters: leftovers of another download that the
// name would match as a pattern neither block this one nor are touched by it.
TEST_F(Download, WildcardCharactersInANameAreNotPatterns) {
  server_.SetRow("/pack.zip", Honest(body_));
  WriteFile("ab.zip!BT", "another download's partial file");
  WriteFile("ab.zip!BT.Config", "[Task]\nLocatName=elsewhere\n");
  for (const char* name : {"a?.zip", "a*.zip"}) {
    SCOPED_TRACE(name);
    ClearStatuses();
    const int id = engine_.BT_Download(Request(Url(), GbkPath(name)));
    ASSERT_GE(id, 1);
    ASSERT_TRUE(WaitUntilReleased(id));
    EXPECT_EQ(LastStatus().code, 3);
    EXPECT_EQ(Sha256(ReadFile(name)), Sha256(body_));
  }
  EXPECT_EQ(ReadFile("ab.zip!BT"), "another download's partial file");
  EXPECT_EQ(ReadFile("ab.zip!BT.Config"), "[Task]\nLocatName=elsewhere\n");
}

TEST_F(Download, AFullDiskFailsAtTheStartWithAClearMessage) {
  server_.SetRow("/pack.zip", Honest(body_));
  int id;
  {
    test::FileSizeLimit limit(300000);
    id = RunToEnd();
  }
  EXPECT_EQ(engine_.LastOutcome(static_cast<TaskId>(id)), TaskOutcome::Failed);
  EXPECT_GBK_EQ(LastStatus().message,
                "创建文件失败,磁盘空间不足,文件大小为：2049024\r\n文件名：" + PartialPath(path_));
  EXPECT_EQ(server_.RequestCount("/pack.zip"), 1u);  // the size probe only
  EXPECT_FALSE(Exists(kPartialSuffix));
}

TEST_F(Download, FailedWritesEndTheTaskAndAreNeverCounted) {
  // A first run leaves a partial file and its task file behind.
  test::FaultRow broken = Honest(body_);
  broken.fault = test::Fault::CloseAfter;
  broken.faultAfter = 50000;
  server_.SetRow("/pack.zip", FailsAfterFirstAnswers(broken));
  RunToEnd();
  ASSERT_TRUE(Exists(kTaskFileSuffix));

  // Writes beyond 300000 bytes now fail (the file-size limit of this process).
  server_.SetRow("/pack.zip", Honest(body_));
  ClearStatuses();
  {
    test::FileSizeLimit limit(300000);
    RunToEnd();
  }
  EXPECT_EQ(CountCode(3), 0);
  EXPECT_TRUE(HasStatus(98, "线程2 写入文件失败"));
  ExpectTaskFileTruthful();

  ClearStatuses();
  RunToEnd();
  EXPECT_EQ(LastStatus().code, 3);
  EXPECT_EQ(Sha256(OnDisk()), Sha256(body_));
}

// Servers that ignore ranges (with or without a length) and empty resources: one
// connection takes the whole body, nothing is ever asked for by range, and no task file
// is left for a download that cannot be resumed.
TEST_F(Download, WholeBodiesAndEmptyResourcesArriveOnOneConnection) {
  struct Case {
    const char* name;
    std::string body;
    bool honourRange, chunked;
    test::Fault fault;
    bool completes;
  } cases[] = {
      {"no ranges, with a length", body_, false, false, test::Fault::None, true},
      {"no ranges, no length", body_, false, true, test::Fault::None, true},
      {"empty resource", "", true, false, test::Fault::None, true},
      {"empty, no ranges, no length", "", false, true, test::Fault::None, true},
      {"no ranges, dropped mid-body", body_, false, false, test::Fault::CloseAfter, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FaultRow row = Honest(c.body);
    row.honourRange = c.honourRange;
    row.chunked = c.chunked;
    row.fault = c.fault;
    row.faultAfter = 70000;
    server_.SetRow("/pack.zip", row);
    std::filesystem::remove(dir() / Name(""));
    ClearStatuses();
    const size_t before = server_.RequestCount("/pack.zip");
    const int id = RunToEnd();
    EXPECT_EQ(engine_.LastOutcome(static_cast<TaskId>(id)),
              c.completes ? TaskOutcome::Completed : TaskOutcome::Failed);
    if (c.completes) {
      EXPECT_EQ(Sha256(OnDisk()), Sha256(c.body));
      const auto last = progress().back();
      EXPECT_EQ(last.fileSize, static_cast<std::int64_t>(c.body.size()));
      EXPECT_EQ(last.downloaded, static_cast<std::int64_t>(c.body.size()));
    } else {
      EXPECT_FALSE(Exists());
    }
    EXPECT_FALSE(Exists(kTaskFileSuffix));
    // Past the size probe, at most one request, and never for a range.
    const auto requests = server_.Requests("/pack.zip");
    int fetches = 0;
    for (size_t i = before; i < requests.size(); ++i) {
      const std::string range = requests[i].Header("Range");
      if (range != "bytes=1-2") {
        ++fetches;
        EXPECT_EQ(range, "");
      }
    }
    // Only a server that serves ranges can say a resource is empty before it is fetched.
    EXPECT_EQ(fetches, c.honourRange && c.body.empty() ? 0 : 1);
    EXPECT_EQ(HasStatus(1, "服务器不支持断点续传,将用一个连接下载整个文件,暂停后需从头下载"),
              !c.honourRange);
  }
}

TEST_F(Download, APausedWholeBodyDownloadLeavesNothingAndStartsAfresh) {
  test::FaultRow row = Honest(body_);
  row.honourRange = false;
  row.fault = test::Fault::Drip;
  row.dripBytes = 16384;
  row.delay = std::chrono::milliseconds(20);
  server_.SetRow("/pack.zip", row);
  const int id = engine_.BT_Download(Request(Url(), path_));
  ASSERT_GE(id, 1);
  TaskSlot& slot = Engine().slots[id - 1];
  ASSERT_TRUE(WaitFor([&] { return slot.task.downloaded.load() > 0; }, 20));
  ASSERT_TRUE(engine_.BT_Pause(static_cast<TaskId>(id)));
  ASSERT_TRUE(WaitUntilReleased(id));
  EXPECT_EQ(engine_.LastOutcome(static_cast<TaskId>(id)), TaskOutcome::Interrupted);
  EXPECT_FALSE(Exists(kPartialSuffix));
  EXPECT_FALSE(Exists(kTaskFileSuffix));

  row.fault = test::Fault::None;
  server_.SetRow("/pack.zip", row);
  const int again = RunToEnd();
  EXPECT_EQ(engine_.LastOutcome(static_cast<TaskId>(again)), TaskOutcome::Completed);
  EXPECT_EQ(Sha256(OnDisk()), Sha256(body_));
}

// A connection that drops, stalls or is turned away tries again for the rest of its
// range while the others work: the task completes without a failure message, and no
// byte that arrived before a break is asked for again.
TEST_F(Download, BrokenConnectionsRecoverTheirOwnRange) {
  auto busyFirst = [this](int status, int times) {
    auto count = std::make_shared<std::atomic<int>>(0);
    test::FaultRow row;
    row.respond = [body = body_, count, status, times](const test::RecordedRequest& r) {
      test::FaultRow answer;
      answer.body = body;
      if (r.Header("Range") != "bytes=1-2" && count->fetch_add(1) < times) {
        answer.status = status;
        answer.body = "busy";
      }
      return answer;
    };
    return row;
  };
  struct Case {
    const char* what;
    test::FaultRow row;
    bool resent;  // whether a range may be asked for twice (nothing of it arrived)
  } cases[] = {
      {"drops after 100000 bytes", Faulty(Row([](auto& r) {
         r.fault = test::Fault::CloseAfter;
         r.faultAfter = 100000;
       })),
       false},
      {"stalls past the receive time-out", Faulty(Row([](auto& r) {
         r.fault = test::Fault::Stall;
         r.faultAfter = 150000;
         r.delay = std::chrono::milliseconds(2000);
       })),
       false},
      {"503 to the first eight", busyFirst(503, 8), true},
      {"429 to the first three", busyFirst(429, 3), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir() / Name(""));
    server_.SetRow("/pack.zip", c.row);
    ClearStatuses();
    const size_t before = server_.RequestCount("/pack.zip");
    const int id = RunToEnd();
    EXPECT_EQ(engine_.LastOutcome(static_cast<TaskId>(id)), TaskOutcome::Completed);
    EXPECT_EQ(CountCode(98), 0);
    EXPECT_EQ(Sha256(OnDisk()), Sha256(body_));
    std::vector<std::string> ranges;
    const auto requests = server_.Requests("/pack.zip");
    for (size_t i = before; i < requests.size(); ++i) {
      if (requests[i].Header("Range") != "bytes=1-2") ranges.push_back(requests[i].Header("Range"));
    }
    EXPECT_GT(ranges.size(), 5u);  // the fault was met
    std::sort(ranges.begin(), ranges.end());
    const bool repeated = std::adjacent_find(ranges.begin(), ranges.end()) != ranges.end();
    if (!c.resent) EXPECT_FALSE(repeated);
  }
}

// A server that keeps turning a connection away: after its retries the range is given
// up and the task fails, saved for a resume.
TEST_F(Download, AConnectionTurnedAwayForGoodFailsTheTask) {
  test::FaultRow busy;
  busy.status = 503;
  busy.body = "busy";
  server_.SetRow("/pack.zip", Faulty(busy));
  const int id = RunToEnd(1);
  EXPECT_EQ(engine_.LastOutcome(static_cast<TaskId>(id)), TaskOutcome::Failed);
  EXPECT_TRUE(HasStatus(98, "请求数据失败，线程ID：1"));
  EXPECT_EQ(server_.RequestCount("/pack.zip"), 1u + 1 + kMaxConnectionRetries);
}

}  // namespace
}  // namespace tv
