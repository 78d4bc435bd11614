// terravane-dl as a user runs it, against nginx on a loopback port: a whole download, a
// failure, a kill -9 in the middle and the rerun that resumes, Ctrl-C, and --restart.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/task_paths.h"
#include "platform/crypto.h"
#include "tests/support/fault_server.h"
#include "tests/support/nginx_server.h"
#include "tests/support/sandbox.h"

namespace tv {
namespace {

// Fixture that runs the real terravane-dl binary as a child process inside the sandbox folder,
// where www/pack.zip is the file the servers offer and pack.zip, kPartial and kTaskFile are what a
// run leaves behind; tests start runs, watch the task file for saved progress, send signals and
// then check exit codes, stderr text and which files remain.
class DlCommand : public test::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    // Written before any server starts, so an nginx that serves dir()/www finds the file already
    // in place.
    body_ = test::PatternBody(kSize, 9);
    WriteFile("www/pack.zip", body_);
  }

  // Starts terravane-dl in the sandbox with stderr going to a file.
  pid_t Start(std::vector<std::string> args) {
    // execv takes the program path as argv[0], so it goes at the front of the caller's arguments.
    args.insert(args.begin(), TERRAVANE_DL_PATH);
    const std::string errPath = (dir() / "stderr.txt").string();
    const pid_t pid = fork();
    // The child moves into the sandbox so relative output names such as pack.zip land there; 126
    // for a failed chdir and 127 for a failed execv keep the two failures apart from the program's
    // own exit codes.
    if (pid == 0) {
      if (chdir(dir().c_str()) != 0) _exit(126);
      // Zero, the default, leaves the inherited limit alone; only the disk-full row sets it.
      if (childFileLimit_ > 0) {
        // Writes past the limit fail with EFBIG, as on a full disk, instead of a signal.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are the same, so the program cannot raise its own limit again.
        rlimit limit{childFileLimit_, childFileLimit_};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      // O_TRUNC empties the file on every Start, so Err() shows the stderr of the latest run
      // started.
      int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, STDERR_FILENO);
      std::vector<char*> argv;
      // data() gives the non-const char* that execv wants; args is the child's own copy and stays
      // alive until execv replaces the process.
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }
  // The exit code (or 128 + signal); -1 when it did not end within `seconds`.
  int Wait(pid_t pid, int seconds = 120) {
    // Polling with WNOHANG against a deadline keeps a hung program from stalling the suite; on
    // time-out the child is killed and reaped, and -1 matches none of the expected codes. A kill
    // -9 gives 128 + 9 = 137 and Ctrl-C gives 128 + 2 = 130.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  int Run(const std::vector<std::string>& args) { return Wait(Start(args)); }
  // Waits until the saved download has a task file that claims some bytes.
  bool WaitForProgressSaved(pid_t pid) {
    // Polls every 10 ms for up to 3000 tries, about 30 seconds, for an AlreadySize line whose
    // value is not exactly 0; "AlreadySize=0\n" is 14 characters and its CRLF form is 15, so a
    // value like 65536 fails both compares and counts as progress.
    const auto config = dir() / kTaskFile;
    for (int i = 0; i < 3000; ++i) {
      if (std::filesystem::exists(config)) {
        const std::string text = ReadFile(kTaskFile);
        const auto at = text.find("AlreadySize=");
        if (at != std::string::npos && text.compare(at, 14, "AlreadySize=0\n") != 0 &&
            text.compare(at, 15, "AlreadySize=0\r\n") != 0) {
          return true;
        }
      }
      int status = 0;
      // A child that ends before saving progress is reaped here and reported as false, so the
      // caller's assertion stops the test instead of signalling a finished process.
      if (waitpid(pid, &status, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string Err() const { return ReadFile("stderr.txt"); }
  std::string Sha(const std::string& data) const {
    std::string digest;
    crypto::Digest(crypto::kCalgSha256, data, digest);
    return digest;
  }
  // A finished download must leave the output with the right SHA-256 and remove both the partial
  // file and its task file.
  bool ArrivedWhole() const {
    return std::filesystem::exists(dir() / "pack.zip") && Sha(ReadFile("pack.zip")) == Sha(body_) &&
           !std::filesystem::exists(dir() / kPartial) &&
           !std::filesystem::exists(dir() / kTaskFile);
  }

  // 6 MiB is exactly 96 pieces of 64 KiB; the extra 123 bytes leave a short last piece.
  static constexpr size_t kSize = 6 * 1024 * 1024 + 123;
  // Both names come from the engine's path helpers, so the tests follow whatever naming the engine
  // uses for the partial file and its task file.
  const std::string kPartial = PartialPath("pack.zip");
  const std::string kTaskFile = TaskFilePath(kPartial);
  std::string body_;
  rlim_t childFileLimit_ = 0;  // the program's file-size limit; 0 leaves it alone
};

// No -o is given, so the output name must come from the last part of the URL.
TEST_F(DlCommand, DownloadsIntoTheUrlsFileName) {
  test::NginxServer nginx(dir() / "www");
  ASSERT_TRUE(nginx.running()) << nginx.error();
  EXPECT_EQ(Run({nginx.Url("pack.zip")}), 0) << Err();
  EXPECT_TRUE(ArrivedWhole());
  EXPECT_NE(Err().find(reinterpret_cast<const char*>(u8"下载完毕")), std::string::npos);
}

TEST_F(DlCommand, MissingFileExitsThreeWithTheEnginesMessageAndTheStatus) {
  test::NginxServer nginx(dir() / "www");
  ASSERT_TRUE(nginx.running()) << nginx.error();
  EXPECT_EQ(Run({"--retries", "1", "-o", "missing.zip", nginx.Url("missing.zip")}), 3);
  EXPECT_NE(Err().find(reinterpret_cast<const char*>(u8"获取文件大小出错")), std::string::npos)
      << Err();
  EXPECT_NE(Err().find("HTTP 404 Not Found"), std::string::npos) << Err();
  EXPECT_FALSE(std::filesystem::exists(dir() / "missing.zip"));
  // "-j 9" is inserted as two arguments ahead of a good URL, while each bad URL replaces the
  // argument list entirely; each of these must end with usage status 2 and its own message.
  for (const char* wrong : {"-j 9", "ftp://127.0.0.1/pack.zip", "http:///pack.zip"}) {
    SCOPED_TRACE(wrong);
    std::vector<std::string> args{nginx.Url("pack.zip")};
    if (wrong[0] == '-')
      args.insert(args.begin(), {"-j", "9"});
    else
      args = {wrong};
    EXPECT_EQ(Run(args), 2) << Err();
    EXPECT_NE(Err().find(wrong[0] == '-' ? "-j takes" : "not a valid http"), std::string::npos)
        << Err();
  }
}

TEST_F(DlCommand, KilledMidwayThenRunAgainResumes) {
  // Both servers serve the same folder: the throttled one keeps the first run busy long enough to
  // be killed, and the fast one lets the resumed run finish.
  test::NginxServer slow(dir() / "www", "100k"), fast(dir() / "www");
  ASSERT_TRUE(slow.running()) << slow.error();
  ASSERT_TRUE(fast.running()) << fast.error();
  const pid_t pid = Start({"-b", "64k", "-o", "pack.zip", slow.Url("pack.zip")});
  ASSERT_TRUE(WaitForProgressSaved(pid)) << Err();
  // SIGKILL gives the program no chance to tidy up, so whatever it had saved by then must be
  // enough to resume from.
  kill(pid, SIGKILL);
  EXPECT_EQ(Wait(pid), 128 + SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(dir() / kPartial));

  // The same file from another address of the server: the address given now wins.
  EXPECT_EQ(Run({"-o", "pack.zip", fast.Url("pack.zip")}), 0) << Err();
  EXPECT_NE(Err().find(reinterpret_cast<const char*>(u8"正在启动断点续传下载")), std::string::npos)
      << Err();
  EXPECT_TRUE(ArrivedWhole());
}

TEST_F(DlCommand, CtrlCPausesAndRestartDiscards) {
  test::NginxServer slow(dir() / "www", "100k"), nginx(dir() / "www");
  ASSERT_TRUE(slow.running()) << slow.error();
  ASSERT_TRUE(nginx.running()) << nginx.error();
  const pid_t pid = Start({"-q", "-b", "64k", "-o", "pack.zip", slow.Url("pack.zip")});
  ASSERT_TRUE(WaitForProgressSaved(pid)) << Err();
  // Unlike SIGKILL, SIGINT lets the program stop on its own: exit 130, the task file kept and
  // "paused" printed.
  kill(pid, SIGINT);
  EXPECT_EQ(Wait(pid), 130) << Err();
  EXPECT_TRUE(std::filesystem::exists(dir() / kTaskFile));
  EXPECT_NE(Err().find("paused"), std::string::npos);

  EXPECT_EQ(Run({"--restart", "-o", "pack.zip", nginx.Url("pack.zip")}), 0) << Err();
  // With --restart the saved progress is thrown away, so the resume message must be absent while
  // the file still arrives whole.
  EXPECT_EQ(Err().find(reinterpret_cast<const char*>(u8"正在启动断点续传下载")), std::string::npos);
  EXPECT_TRUE(ArrivedWhole());
}

TEST_F(DlCommand, ServerThatIgnoresRangesNeverYieldsAFile) {
  test::FaultServer server;
  test::FaultRow row;
  row.body = body_;
  // Each request is answered by this function; only a request for exactly bytes=1-2 gets a ranged
  // reply, and every other ranged request gets 200 with the whole body, which the program must
  // refuse rather than save.
  row.respond = [body = body_](const test::RecordedRequest& request) {
    test::FaultRow answer;
    answer.body = body;
    answer.honourRange = request.Header("Range") == "bytes=1-2";  // only the size probe
    return answer;
  };
  server.SetRow("/pack.zip", row);
  EXPECT_EQ(Run({"--retries", "1", "-q", "-o", "pack.zip", server.Url("/pack.zip")}), 1);
  EXPECT_FALSE(std::filesystem::exists(dir() / "pack.zip"));
  EXPECT_NE(Err().find(reinterpret_cast<const char*>(u8"应答状态 200")), std::string::npos)
      << Err();
}

// A second run for the same output, started while the first one downloads, leaves the
// first run's files alone and says so, with or without --restart; the first run's
// download is then taken up whole.
TEST_F(DlCommand, SecondRunForTheSameOutputLeavesTheFirstAlone) {
  test::NginxServer slow(dir() / "www", "100k"), fast(dir() / "www");
  ASSERT_TRUE(slow.running()) << slow.error();
  ASSERT_TRUE(fast.running()) << fast.error();
  // A file the user already has under the output name must survive every run that is turned away.
  WriteFile("pack.zip", "the user's older file");
  const pid_t first = Start({"-q", "-b", "64k", "-o", "pack.zip", slow.Url("pack.zip")});
  ASSERT_TRUE(WaitForProgressSaved(first)) << Err();
  const std::string partialBefore = ReadFile(kPartial);

  for (const char* extra : {"-q", "--restart"}) {
    SCOPED_TRACE(extra);
    const pid_t second = Start({extra, "-o", "pack.zip", fast.Url("pack.zip")});
    // Status 5 is how a run that finds the output held by another run ends, within 30 seconds,
    // whether or not --restart is given.
    EXPECT_EQ(Wait(second, 30), 5);
    EXPECT_NE(Err().find(reinterpret_cast<const char*>(u8"另一个下载正在使用此文件")),
              std::string::npos)
        << Err();
    EXPECT_EQ(ReadFile("pack.zip"), "the user's older file");
    ASSERT_TRUE(std::filesystem::exists(dir() / kPartial));
    // Still the first run's file, never recreated at another size.
    EXPECT_EQ(ReadFile(kPartial).size(), partialBefore.size());
  }
  // Once the first run has paused, a fresh run must take up its saved progress and leave no lock
  // file behind.
  kill(first, SIGINT);
  EXPECT_EQ(Wait(first), 130) << Err();
  EXPECT_EQ(Run({"-o", "pack.zip", fast.Url("pack.zip")}), 0) << Err();
  EXPECT_NE(Err().find(reinterpret_cast<const char*>(u8"正在启动断点续传下载")), std::string::npos)
      << Err();
  EXPECT_TRUE(ArrivedWhole());
  EXPECT_FALSE(std::filesystem::exists(dir() / LockFilePath(kPartial)));
}

TEST_F(DlCommand, FailedDownloadLeavesTheFileAlreadyThere) {
  test::NginxServer nginx(dir() / "www");
  ASSERT_TRUE(nginx.running()) << nginx.error();
  // A download that fails before any data arrives must not truncate or replace the existing
  // output.
  WriteFile("pack.zip", "data\n");
  EXPECT_EQ(Run({"--retries", "0", "-o", "pack.zip", nginx.Url("missing.zip")}), 3) << Err();
  EXPECT_EQ(ReadFile("pack.zip"), "data\n");
}

// Ctrl-C while the server has accepted the connection but never answers: the run ends
// at once and does not claim that anything was saved.
TEST_F(DlCommand, CtrlCAgainstASilentServerEndsAtOnce) {
  test::FaultServer server;
  test::FaultRow silent;
  silent.body = body_;
  // The 120-second silence is far longer than the 10 seconds Wait allows below.
  silent.headerDelay = std::chrono::seconds(120);
  server.SetRow("/pack.zip", silent);
  WriteFile("pack.zip", "the user's older file");
  const pid_t pid = Start({"-o", "pack.zip", server.Url("/pack.zip")});
  // Waits up to 1000 × 10 ms for the request to arrive, so SIGINT lands while the connection is
  // open and unanswered.
  for (int i = 0; i < 1000 && server.RequestCount("/pack.zip") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server.RequestCount("/pack.zip"), 1u);
  kill(pid, SIGINT);
  // Far below the server's silence and the receive time-out.
  EXPECT_EQ(Wait(pid, 10), 130) << Err();
  EXPECT_NE(Err().find("nothing was saved"), std::string::npos) << Err();
  EXPECT_EQ(Err().find("resume"), std::string::npos) << Err();
  EXPECT_EQ(ReadFile("pack.zip"), "the user's older file");
  EXPECT_FALSE(std::filesystem::exists(dir() / kTaskFile));
}

// A port nothing listens on.
int UnusedPort() {
  // Binding to port 0 lets the kernel choose a free loopback port; once the socket is closed
  // nothing listens there, so a connect is refused.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Trailing newlines are dropped first; for "a\nb\n" the text becomes "a\nb" and the result is "b",
// and with no newline left rfind gives npos, which plus 1 is 0, so the whole text is returned.
std::string LastLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

// Every cause of failure, one row each: the reason line the run ends with, whether it
// tried again, and its exit status. A try repeats the requests of the first, so a cause
// that is retried makes twice the requests with --retries 1 that it makes with
// --retries 0, and one that is not makes the same.
TEST_F(DlCommand, FailureCausesTable) {
  enum class Setup { Status, Refused, Unresolved, Silent, DiskFull, Held };
  struct Row {
    const char* name;
    Setup setup;
    int status;
    std::string reason;
    bool retried;
    int exit;
  };
  const Row rows[] = {
      {"404", Setup::Status, 404, "the server answered HTTP 404 Not Found", false, 3},
      {"403", Setup::Status, 403, "the server answered HTTP 403 Forbidden", false, 3},
      {"500", Setup::Status, 500, "the server answered HTTP 500 Internal Server Error", true, 1},
      {"503", Setup::Status, 503, "the server answered HTTP 503 Service Unavailable", true, 1},
      {"refused", Setup::Refused, 0, "the server refused the connection", true, 1},
      {"unresolvable", Setup::Unresolved, 0, "the host name could not be resolved", true, 1},
      {"time-out", Setup::Silent, 0, "timed out waiting for the server", true, 1},
      {"disk full", Setup::DiskFull, 0, "disk full or file too large: pack.zip!BT", false, 4},
      {"held", Setup::Held, 0, "another run is downloading pack.zip; it is left alone", false, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::FaultServer server;
    test::FaultRow answer;
    answer.body = body_;
    // Rows without a status get 200 with ranges honoured, so only their setup makes the run fail.
    answer.status = row.status > 0 ? row.status : 200;
    answer.honourRange = row.status == 0;
    // The two-minute delay is far past --timeout 1, so the run gives up on time.
    if (row.setup == Setup::Silent) answer.headerDelay = std::chrono::seconds(120);
    server.SetRow("/pack.zip", answer);
    std::string url = server.Url("/pack.zip");
    if (row.setup == Setup::Refused)
      url = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/pack.zip";
    // Names under .invalid are reserved and never resolve.
    if (row.setup == Setup::Unresolved) url = "http://terravane-test.invalid/pack.zip";
    // The limit is 1 MiB against a body of over 6 MiB, so writing to disk fails with EFBIG partway
    // through.
    childFileLimit_ = row.setup == Setup::DiskFull ? 1024 * 1024 : 0;

    std::unique_ptr<test::NginxServer> slow;
    pid_t first = 0;
    // A first run on the throttled server holds the output, so every run in this row is turned
    // away.
    if (row.setup == Setup::Held) {
      slow = std::make_unique<test::NginxServer>(dir() / "www", "100k");
      ASSERT_TRUE(slow->running()) << slow->error();
      first = Start({"-q", "-b", "64k", "-o", "pack.zip", slow->Url("pack.zip")});
      ASSERT_TRUE(WaitForProgressSaved(first)) << Err();
    }

    size_t requests[2] = {0, 0};
    for (int retries : {0, 1}) {
      // The server's counts add up across runs, so each run's requests are the difference from
      // before it started.
      const size_t before = server.RequestCount("/pack.zip");
      EXPECT_EQ(
          Run({"--retries", std::to_string(retries), "--timeout", "1", "-o", "pack.zip", url}),
          row.exit)
          << Err();
      requests[retries] = server.RequestCount("/pack.zip") - before;
      EXPECT_EQ(LastLine(Err()), "terravane-dl: " + row.reason) << Err();
      // "retrying" must appear only when a retry was allowed and the cause is one that is retried.
      EXPECT_EQ(Err().find("retrying") != std::string::npos, retries == 1 && row.retried) << Err();
      if (row.setup != Setup::Held) {
        EXPECT_FALSE(std::filesystem::exists(dir() / "pack.zip"));
      }
    }
    // Refused and unresolved rows never reach this server, so their counts are left unchecked; a
    // retried cause that makes n requests with --retries 0 must make 2n with --retries 1.
    if (row.setup == Setup::Status || row.setup == Setup::Silent || row.setup == Setup::DiskFull) {
      EXPECT_GT(requests[0], 0u);
      EXPECT_EQ(requests[1], row.retried ? 2 * requests[0] : requests[0]);
    }
    if (row.setup == Setup::Held) {
      EXPECT_EQ(requests[0] + requests[1], 0u);  // turned away before any request
      kill(first, SIGINT);
      EXPECT_EQ(Wait(first), 130) << Err();
      // The paused first run leaves its partial and task files behind; removing them keeps them
      // out of any later row.
      std::filesystem::remove(dir() / kPartial);
      std::filesystem::remove(dir() / kTaskFile);
    }
  }
}

}  // namespace
}  // namespace tv
