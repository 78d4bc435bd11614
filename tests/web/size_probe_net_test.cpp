// The remote size probe against the fault server: the request-object path, the fallback
// and its one retry, and the totals that count or do not.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "platform/inet.h"
#include "tests/support/fault_server.h"
#include "web/size_probe.h"

namespace tv {
namespace {

using test::FaultRow;

class SizeProbeTest : public ::testing::Test {
 protected:
  test::FaultServer server_;
};

TEST_F(SizeProbeTest, TheRequestObjectAloneFindsTheSize) {
  server_.SetRow("/f.zip", FaultRow{.body = test::PatternBody(1048576)});
  EXPECT_EQ(ProbeRemoteSize(server_.Url("/f.zip"), "  "), 1048576);
  auto seen = server_.Requests("/f.zip");
  ASSERT_EQ(seen.size(), 1u);  // no fallback request
  EXPECT_EQ(seen[0].Header("Range"), "bytes=1-2");
  EXPECT_EQ(seen[0].Header("Referer"), "/");  // a blank referer goes out as "/"
  EXPECT_EQ(seen[0].Header("Connection"), "Close");
  EXPECT_EQ(seen[0].Header("Pragma"), "no-cache");
  EXPECT_FALSE(seen[0].HasHeader("Accept-Language"));
}

TEST_F(SizeProbeTest, TheFallbackRunsAndRetriesOnce) {
  const std::string body = test::PatternBody(5000);
  struct {
    int rangeIgnoredFor;  // how many requests get the whole body instead of the range
    int size;
    size_t requests;
  } cases[] = {{1, 5000, 2}, {2, 5000, 3}, {3, -1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rangeIgnoredFor);
    test::FaultServer server;
    server.AddRow("/f", FaultRow{.body = body, .honourRange = false}, c.rangeIgnoredFor);
    server.AddRow("/f", FaultRow{.body = body});
    EXPECT_EQ(ProbeRemoteSize(server.Url("/f"), "http://ref/"), c.size);
    auto seen = server.Requests("/f");
    ASSERT_EQ(seen.size(), c.requests);
    for (size_t i = 1; i < seen.size(); ++i) {  // the page-access requests
      EXPECT_EQ(seen[i].Header("Accept-Language"), "zh-cn");
      EXPECT_EQ(seen[i].Header("Referer"), "http://ref/");
      EXPECT_EQ(seen[i].Header("Accept"), "*/*");
      EXPECT_EQ(seen[i].Header("Range"), "bytes=1-2");
    }
  }
}

TEST_F(SizeProbeTest, OnlyTotalsFromOneByteUpCount) {
  struct {
    const char* name;
    FaultRow row;
    std::int64_t size;
  } cases[] = {
      {"OneByteFile", FaultRow{.body = "a"}, 1},   // 416 with bytes */1
      {"TwoByteFile", FaultRow{.body = "ab"}, 2},  // 206 with bytes 1-1/2
      {"EmptyFile", FaultRow{.body = ""}, -1},
      {"ZeroTotal", FaultRow{.body = "abc", .contentRange = "bytes 1-2/0"}, -1},
      {"UnknownTotal", FaultRow{.body = "abc", .contentRange = "bytes 1-2/*"}, -1},
      {"PastTwoGiB", FaultRow{.body = "abc", .contentRange = "bytes 1-2/2147483648"}, 2147483648},
      {"PastFourGiB", FaultRow{.body = "abc", .contentRange = "bytes 1-2/99999999999999"},
       99999999999999},
      {"Overflowing", FaultRow{.body = "abc", .contentRange = "bytes 1-2/99999999999999999999"},
       -1},
      {"NotFound", FaultRow{.status = 404, .body = "gone"}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = std::string("/") + c.name;
    server_.SetRow(path, c.row);
    EXPECT_EQ(ProbeRemoteSize(server_.Url(path), "/"), c.size);
    EXPECT_EQ(ProbeRemoteSizeCom(server_.Url(path), "/"), c.size);
  }
}

TEST_F(SizeProbeTest, BadAddressesGiveMinusOne) {
  EXPECT_EQ(ProbeRemoteSize("   ", "/"), -1);
  EXPECT_EQ(ProbeRemoteSizeCom("", "/"), -1);
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_EQ(ProbeRemoteSize("http://127.0.0.1:1/none", "/"), -1);

  // Without a scheme the request object cannot open it; the fallback adds "http://".
  server_.SetRow("/bare", FaultRow{.body = "12345"});
  EXPECT_EQ(ProbeRemoteSize(server_.HostPort() + "/bare", ""), 5);
  EXPECT_EQ(server_.RequestCount("/bare"), 1u);
}

// The highest resident memory of this process so far, in KiB.
long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A server that ignores the range sends the whole file; every attempt closes it after
// the headers, so memory stays flat however large the file is.
TEST_F(SizeProbeTest, AnAnswerThatIsNoRangeIsNeverRead) {
  constexpr size_t kLarge = 160u << 20;
  server_.SetRow("/large", FaultRow{.body = test::PatternBody(kLarge), .honourRange = false});
  const long before = PeakResidentKb();
  EXPECT_EQ(ProbeRemoteSize(server_.Url("/large"), "/"), -1);
  EXPECT_EQ(server_.RequestCount("/large"), 3u);
  EXPECT_LT(PeakResidentKb() - before, 32L * 1024) << "KiB more at the peak";
}

// Cancelling from another thread ends the wait on a server that accepted the
// connection and never answers, and no further attempt starts.
TEST_F(SizeProbeTest, CancelEndsAProbeThatWaitsForAnAnswer) {
  inet::SetTimeouts({std::chrono::milliseconds(2000), std::chrono::seconds(60)});
  server_.SetRow("/silent", FaultRow{.body = "abc", .headerDelay = std::chrono::seconds(60)});
  ProbeCancel cancel;
  std::thread canceller([&] {
    for (int i = 0; i < 500 && server_.RequestCount("/silent") == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel.Cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ProbeRemoteSize(server_.Url("/silent"), "/", &cancel), -1);
  canceller.join();
  // Far below the receive time-out of 60 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(server_.RequestCount("/silent"), 1u);
  // A cancelled probe stays cancelled until reset.
  server_.SetRow("/f", FaultRow{.body = "12345"});
  EXPECT_EQ(ProbeRemoteSize(server_.Url("/f"), "/", &cancel), -1);
  cancel.Reset();
  EXPECT_EQ(ProbeRemoteSize(server_.Url("/f"), "/", &cancel), 5);
  inet::SetTimeouts({});
}

}  // namespace
}  // namespace tv
