// The UI host on a console: message boxes print to stderr and answer OK, window timers
// and work queued for the UI thread run from the command's own loop on the main thread,
// which is the UI thread. There are no controls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "platform/ui.h"
#include "platform/ui_queue.h"

namespace tv::cli {

class ConsoleUi : public ui::Host {
 public:
  ConsoleUi();  // installs itself; the constructing thread is the UI thread
  ~ConsoleUi() override;

  // Runs due timers and queued work for `time`, waking early for queued work.
  void RunFor(std::chrono::milliseconds time);
  // Ends a RunFor under way early (safe from any thread, not from a signal handler).
  void Wake();

  ui::Answer MessageBox(const std::string& text, const std::string& title, ui::Buttons buttons,
                        ui::WindowHandle owner) override;
  bool StartTimer(ui::WindowHandle window, int id, int periodMs,
                  std::function<void()> tick) override;
  bool KillTimer(ui::WindowHandle window, int id) override;
  void PumpMessages() override;
  void RunOnUiThread(std::function<void()> fn) override;

  // The one "window" of the console, for the engine's timer.
  static constexpr ui::WindowHandle kWindow = 1;

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    std::chrono::milliseconds period;
    Clock::time_point due;
    std::function<void()> tick;
  };
  void RunDueTimers();
  Clock::time_point NextDue(Clock::time_point limit);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool inTimer_ = false;
  std::map<std::pair<ui::WindowHandle, int>, Timer> timers_;
  ui::WorkQueue queued_;
};

}  // namespace tv::cli
