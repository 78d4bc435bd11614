// The UI host: what the layers below the handlers need from whatever front end runs them
// (timers, the message pump, work posted to the UI thread, message boxes, the own window,
// web pages, the folder chooser). Implemented on wxWidgets in app/, on the console in
// cli/, and headless in tests/support; the control operations are in ui_controls.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tv::ui {

using WindowHandle = std::uintptr_t;  // 0 means no window

// Button sets and answers keep the Windows message-box numbering, which the
// engine's message routine passes on (its result is the answer minus one).
enum class Buttons {
  Ok = 0,
  OkCancel = 1,
  AbortRetryIgnore = 2,
  YesNoCancel = 3,
  YesNo = 4,
  RetryCancel = 5
};
enum class Answer {
  None = 0,
  Ok = 1,
  Cancel = 2,
  Abort = 3,
  Retry = 4,
  Ignore = 5,
  Yes = 6,
  No = 7
};

// Every text crossing this interface is GBK.
class Host {
 public:
  virtual ~Host() = default;

  // A modal box owned by `owner` (0 for none); the button pressed.
  virtual Answer MessageBox(const std::string& text, const std::string& title, Buttons buttons,
                            WindowHandle owner) = 0;
  // A repeating timer on a window; `tick` runs on the UI thread. Starting an id that
  // runs already replaces it. False when the timer could not be started.
  virtual bool StartTimer(WindowHandle window, int id, int periodMs,
                          std::function<void()> tick) = 0;
  // False when no such timer ran.
  virtual bool KillTimer(WindowHandle window, int id) = 0;
  // Runs the events waiting for the UI thread; called only on the UI thread.
  virtual void PumpMessages() = 0;
  // Queues `fn` to run on the UI thread and returns at once.
  virtual void RunOnUiThread(std::function<void()> fn) = 0;

  // The folder browser; the empty text when cancelled or when there is none.
  virtual std::string ChooseFolder(const std::string& prompt);
  // Opens a web page in the user's browser; does nothing where there is none.
  virtual void OpenWebPage(const std::string& url);
  // The first visible top-level window of this process; 0 when there is none.
  virtual WindowHandle FindOwnWindow();
};

// Puts `host` in use (nullptr: the silent one) with `controls` (nullptr: the no-op ones),
// and makes the calling thread the UI thread. Before any install a silent host answers
// every message box with Ok (or Yes) and runs posted work at once.
class Controls;
void Install(Host* host, Controls* controls = nullptr);
// The host in use; never absent.
Host& TheHost();
// True on the thread that installed the host in use.
bool IsUiThread();

// Processes pending UI events when called on the UI thread; elsewhere does nothing.
void PumpIfUiThread();
// Runs `fn` on the UI thread: at once when called there, else queued on `host`.
void Post(Host& host, std::function<void()> fn);
void Post(std::function<void()> fn);

// A message box with the title "信息：" when none is given and no owner.
Answer ShowMessage(const std::string& text, const std::string& title = {},
                   Buttons buttons = Buttons::Ok);

}  // namespace tv::ui
