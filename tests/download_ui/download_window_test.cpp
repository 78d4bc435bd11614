// The download window's displays and completion under the headless UI: number formats,
// the status table, the completion steps in order, and completion reported by a worker.
#include "download_ui/download_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "state/app_state.h"
#include "state/windows.h"
#include "tests/support/gbk_assert.h"
#include "tests/support/headless_ui.h"

namespace tv {
namespace {

const std::string kBar = "进度条1";
const std::string kStatus = "状态条1";

// Each test gets a new fixture, so `ui` starts empty, and SetUp puts back a default AppState so
// nothing selected or shown in one test carries into the next. Pane 1 of the status bar holds the
// total speed and pane 3 the status text.
class DownloadWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { App() = AppState{}; }
  std::string Caption(const std::string& control) {
    return ui.Control(kDownloadWindow, control).caption;
  }
  std::string Pane(int pane) { return ui.Control(kDownloadWindow, kStatus).panes[pane]; }

  test::HeadlessUi ui;
};

// Sizes are whole MiB rounded half up, while the bar drops the fraction. For example, 3670016 is
// 3.5 MiB and shows "4MB", 524287 is just under 0.5 MiB and shows "0MB", and 99.99% gives a bar of
// 99. Speeds print with at most six significant digits, so 12.3456789 shows "12.3457" and 1234567
// shows "1234570".
TEST_F(DownloadWindowTest, ProgressIsShownInTheWindowsNumberFormats) {
  struct Row {
    std::int64_t fileSize, downloaded;
    float speed, percent, totalSpeed;
    const char *total, *done, *shownSpeed;
    int bar;
    const char* shownTotalSpeed;
  } rows[] = {
      {3670016, 524287, 125.5f, 99.99f, 3.0f, "4MB", "0MB", "125.5KB/S", 99, "3KB/S"},
      {1572864, 1572864, 0.1f, 100.0f, -1.0f, "2MB", "2MB", "0.1KB/S", 100, "-1KB/S"},
      {12582912, 0, 12.3456789f, 0.5f, 1234567.0f, "12MB", "0MB", "12.3457KB/S", 0, "1234570KB/S"},
      {-1, 0, 0.0f, 0.0f, 0.000123456f, "0MB", "0MB", "0KB/S", 0, "0.000123456KB/S"},
      {2146435072, 1048575, 1024.25f, 33.33f, 99999.95f, "2047MB", "1MB", "1024.25KB/S", 33,
       "100000KB/S"},
      // Past 2 GiB the sizes keep counting instead of wrapping.
      {5368709120LL, 3221225472LL, 1.0f, 60.0f, 1.0f, "5120MB", "3072MB", "1KB/S", 60, "1KB/S"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.total);
    ShowDownloadProgress(1, row.fileSize, row.downloaded, row.speed, row.percent, row.totalSpeed);
    EXPECT_GBK_EQ(Caption("透明标签_总大小"), row.total);
    EXPECT_GBK_EQ(Caption("透明标签_已下载"), row.done);
    EXPECT_GBK_EQ(Caption("透明标签_下载速度"), row.shownSpeed);
    EXPECT_EQ(ui.Control(kDownloadWindow, kBar).position, row.bar);
    EXPECT_GBK_EQ(Pane(1), row.shownTotalSpeed);
  }
}

TEST_F(DownloadWindowTest, StatusCodesWriteTheirTextOrNothing) {
  struct Row {
    int code;
    const char* text;  // nullptr: the pane keeps what it showed
  } rows[] = {
      {1, "正在下载中.."}, {2, "正在下载中.."},  {4, "下载暂停.."},
      {5, "正在下载中.."}, {6, "下载停止.."},    {97, "文件大小获取失败"},
      {98, "下载错误"},    {99, "下载等待中.."}, {7, nullptr},
      {0, nullptr},        {96, nullptr},        {-3, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    // Writing "before" first lets a code that writes nothing be told apart from one that writes an
    // empty text.
    ui.SetPaneText(kDownloadWindow, kStatus, 3, "before");
    ShowDownloadStatus(row.code);
    EXPECT_GBK_EQ(Pane(3), row.text ? row.text : "before");
  }
}

TEST_F(DownloadWindowTest, CompletionStepsRunInOrder) {
  // The window is first filled as a finished download, so the reset steps have something to clear.
  // The log is then emptied so that it holds only what completion code 3 does.
  ShowDownloadProgress(1, 3670016, 3670016, 50.0f, 100.0f, 50.0f);
  ui.ClearLog();
  ShowDownloadStatus(3);

  std::vector<std::string> log = ui.log();
  // Gives the index of the first log line equal to `line`, or log.size() when the line is absent.
  // The loop below checks only that each step is present and comes after the one before it, so
  // other log lines may fall between steps.
  auto at = [&log](const std::string& line) {
    return std::find(log.begin(), log.end(), line) - log.begin();
  };
  const std::vector<std::string> steps = {
      "SetPaneText DownloadWindow 状态条1 3 下载已完成",
      "SetVisible DownloadWindow  0",
      "SetCaption MainWindow 标签6 官方地图",
      "SetPosition DownloadWindow 进度条1 0",
      "SetCaption DownloadWindow 透明标签_总大小 0 MB",
      "SetCaption DownloadWindow 透明标签_已下载 0 MB",
      "SetCaption DownloadWindow 透明标签_下载速度 0/KS",
      "SetPaneText DownloadWindow 状态条1 1 KB/S",
      "SetPaneText DownloadWindow 状态条1 3 ",
      "MessageBox 温馨提示： 恭喜您，下载成功 软件界面刷新！",
      "SetVisible MainWindow  1",
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(test::Readable(steps[i]));
    ASSERT_LT(at(steps[i]), static_cast<long>(log.size()));
    if (i > 0) {
      EXPECT_LT(at(steps[i - 1]), at(steps[i]));
    }
  }
  EXPECT_TRUE(ui.WindowVisible(kMainWindow));
  EXPECT_FALSE(ui.WindowVisible(kDownloadWindow));
  EXPECT_EQ(ui.Control(kDownloadWindow, kBar).position, 0);
  EXPECT_GBK_EQ(Pane(3), "");
}

TEST_F(DownloadWindowTest, WorkerReportingCompletionWaitsForTheUiThread) {
  ui.ClearLog();
  std::atomic<bool> returned{false};
  // Both calls come from a thread that is not the UI thread and are expected to be queued for it.
  // The worker stays blocked until the UI thread has handled them.
  std::thread worker([&] {
    OnDownloadProgress(1, 1048576, 1048576, 10.0f, 100.0f, -1.0f);
    OnDownloadStatus(1, 3, "pack.zip!BT", "下载完毕");
    returned = true;
  });
  // Nothing is touched from the worker, and it is held until the UI thread has run the steps.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned);
  EXPECT_TRUE(ui.log().empty());
  while (!returned) ui.PumpMessages();
  worker.join();

  ASSERT_EQ(ui.messages().size(), 1u);
  EXPECT_GBK_EQ(ui.messages()[0].title, "温馨提示：");
  // The queued progress is applied before the completion steps, in the order the worker sent them.
  EXPECT_GBK_EQ(ui.log().front(), "SetCaption DownloadWindow 透明标签_总大小 1MB");
  EXPECT_GBK_EQ(ui.log().back(), "SetVisible MainWindow  1");
}

// The engine's timer may report a task once more while its completion box is open: the
// window, reset for the next download, must not show that task's numbers again.
TEST_F(DownloadWindowTest, AFinishedTaskReportsNoMoreIntoTheResetWindow) {
  const std::int32_t finished = 7, next = 8;
  // Task 7 reaches 66%, then completes, and then reports once more. That late report must leave
  // the reset window at 0. A report from another ID, here 8, is shown again as normal.
  OnDownloadProgress(finished, 3145728, 2097152, 100.0f, 66.0f, 100.0f);
  EXPECT_EQ(ui.Control(kDownloadWindow, kBar).position, 66);
  OnDownloadStatus(finished, 3, "pack.zip!BT", "下载完毕");
  OnDownloadProgress(finished, 3145728, 3145728, 113.6f, 100.0f, 113.6f);
  EXPECT_EQ(ui.Control(kDownloadWindow, kBar).position, 0);
  EXPECT_GBK_EQ(Caption("透明标签_总大小"), "0 MB");
  EXPECT_GBK_EQ(Pane(1), "KB/S");

  OnDownloadProgress(next, 2097152, 1048576, 10.0f, 50.0f, 10.0f);
  EXPECT_EQ(ui.Control(kDownloadWindow, kBar).position, 50);
  EXPECT_GBK_EQ(Caption("透明标签_总大小"), "2MB");
}

TEST_F(DownloadWindowTest, StatusFromAWorkerIsShownOnTheUiThread) {
  // After join the status call has returned but pane 3 is still empty. It changes only once the UI
  // thread pumps its queue.
  std::thread worker([] { OnDownloadStatus(1, 98, "pack.zip!BT", "下载错误"); });
  worker.join();
  EXPECT_GBK_EQ(Pane(3), "");
  ui.PumpMessages();
  EXPECT_GBK_EQ(Pane(3), "下载错误");
}

TEST_F(DownloadWindowTest, CloseHidesAndBringsTheMainWindowBack) {
  ui.SetVisible(kMainWindow, {}, false);
  ui.SetVisible(kDownloadWindow, {}, true);
  ui.ClearLog();
  // Closing returns false, brings the main window back before hiding the download window, and
  // opens no message box.
  EXPECT_FALSE(CloseDownloadWindow());
  EXPECT_EQ(ui.log(),
            (std::vector<std::string>{"SetVisible MainWindow  1", "SetVisible DownloadWindow  0"}));
  EXPECT_TRUE(ui.messages().empty());
}

}  // namespace
}  // namespace tv
