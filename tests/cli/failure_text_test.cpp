// The decisions behind terravane-dl's failures: which causes are retried and how the run
// exits, the status text when the server gives no reason, and the backoff.
#include "cli/failure_text.h"

#include <gtest/gtest.h>

namespace tv::cli {
namespace {

TEST(FailureText, RetryDecisionAndExitStatusPerCause) {
  const struct {
    FailureCause cause;
    bool permanent;
    int exit;
  } cases[] = {
      {FailureCause::Http(404, "Not Found"), true, kExitRemote},
      {FailureCause::Http(403, "Forbidden"), true, kExitRemote},
      {FailureCause::Http(410, ""), true, kExitRemote},
      // The server may serve these on another try.
      {FailureCause::Http(408, ""), false, kExitNetwork},
      {FailureCause::Http(429, ""), false, kExitNetwork},
      {FailureCause::Http(500, ""), false, kExitNetwork},
      {FailureCause::Http(503, ""), false, kExitNetwork},
      {FailureCause::Network(inet::Failure::Unresolved), false, kExitNetwork},
      {FailureCause::LocalFile(files::Error::NoSpace, "a.zip!BT"), true, kExitLocal},
      {FailureCause::LocalFile(files::Error::Other, "a.zip!BT"), true, kExitLocal},
      {FailureCause{}, false, kExitNetwork},  // nothing known: the network is suspected
  };
  for (const auto& [cause, permanent, exit] : cases) {
    SCOPED_TRACE(cause.httpStatus);
    EXPECT_EQ(cause.Permanent(), permanent);
    EXPECT_EQ(FailureExit(cause), exit);
  }
}

TEST(FailureText, StatusTextTakesTheServersReasonElseTheUsualOne) {
  EXPECT_EQ(HttpStatusText(404, "File not found"), "404 File not found");
  EXPECT_EQ(HttpStatusText(404, ""), "404 Not Found");
  EXPECT_EQ(HttpStatusText(503, ""), "503 Service Unavailable");
  EXPECT_EQ(HttpStatusText(599, ""), "599");
  EXPECT_EQ(CauseText(FailureCause::Http(429, "")),
            "the server answered HTTP 429 Too Many Requests");
  EXPECT_EQ(CauseText(FailureCause{}), "");
}

TEST(FailureText, BackoffDoublesUpToHalfAMinute) {
  const int expected[] = {1, 2, 4, 8, 16, 30, 30, 30};
  for (int attempt = 0; attempt < 8; ++attempt)
    EXPECT_EQ(RetryDelaySeconds(attempt), expected[attempt]);
  EXPECT_EQ(RetryDelaySeconds(999), 30);
}

}  // namespace
}  // namespace tv::cli
