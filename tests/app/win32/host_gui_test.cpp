// The host services the engine and the download window lean on, on the real Win32 UI:
// window timers, work posted from other threads (in order, on the UI thread), answers
// fetched from the UI thread for a worker, and message boxes with the system's buttons.
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "app/win32/program.h"
#include "state/windows.h"
#include "tests/app/win32/test_support.h"
#include "tests/support/gbk_assert.h"

namespace tv {
namespace {

class Win32HostTest : public test::Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    window = reinterpret_cast<ui::WindowHandle>(app::LoadDownloadWindow(*ui));
    ASSERT_NE(window, 0u);
  }
  ui::WindowHandle window = 0;
};

TEST_F(Win32HostTest, ATimerTicksOnItsWindowUntilKilledEvenFromItsOwnTick) {
  int ticks = 0;
  ASSERT_TRUE(ui->StartTimer(window, 7, 50, [&] {
    if (++ticks == 3) EXPECT_TRUE(ui->KillTimer(window, 7));
  }));
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }, 5000));
  Pump(300);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(ui->KillTimer(window, 7));             // gone already
  EXPECT_FALSE(ui->StartTimer(12345, 1, 50, [] {}));  // no window of ours
  EXPECT_FALSE(ui->StartTimer(window, 1, 0, [] {}));
}

TEST_F(Win32HostTest, WorkFromOtherThreadsRunsOnTheUiThreadInOrder) {
  const DWORD uiThread = GetCurrentThreadId();
  std::vector<int> ran;
  bool elsewhere = false;
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i)
      ui->RunOnUiThread([&, i] {
        elsewhere |= GetCurrentThreadId() != uiThread;
        ran.push_back(i);
      });
  });
  worker.join();
  ASSERT_TRUE(PumpUntil([&] { return ran.size() == 200; }));
  EXPECT_FALSE(elsewhere);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(ran[i], i);
}

TEST_F(Win32HostTest, AWorkerGetsAnswersAndBoxesThroughTheUiThread) {
  ui->SetCaption(kDownloadWindow, "透明标签_总大小", "12MB");
  answerer->Answer(IDNO);
  auto asked = std::async(std::launch::async, [&] {
    // What the engine's workers do: read a control, ask the user, set a pane.
    std::string caption = ui->GetWindowHandle(kDownloadWindow) == window ? "handle" : "";
    ui::Answer answer = ui::ShowMessage("继续下载吗？", "温馨提示：", ui::Buttons::YesNoCancel);
    ui::TheControls().SetPaneText(kDownloadWindow, "状态条1", 3, "下载已完成");
    return std::make_pair(caption, answer);
  });
  ASSERT_TRUE(PumpUntil(
      [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  auto [handle, answer] = asked.get();
  EXPECT_EQ(handle, "handle");
  EXPECT_EQ(answer, ui::Answer::No);
  ASSERT_EQ(answerer->Boxes().size(), 1u);
  EXPECT_GBK_EQ(answerer->Boxes()[0].text, "继续下载吗？");
  EXPECT_GBK_EQ(answerer->Boxes()[0].title, "温馨提示：");
  Pump(100);
  EXPECT_GBK_EQ(test::PaneText(ui->Control(kDownloadWindow, "状态条1"), 3), "下载已完成");
  EXPECT_GBK_EQ(test::TextOf(ui->Control(kDownloadWindow, "透明标签_总大小")), "12MB");
  // A pane the bar lacks is left alone.
  ui->SetPaneText(kDownloadWindow, "状态条1", 6, "x");
  EXPECT_EQ(SendMessageW(ui->Control(kDownloadWindow, "状态条1"), SB_GETPARTS, 0, 0), 6);
}

}  // namespace
}  // namespace tv
