// Real Win32 windows in a test program (under Wine on the X display of $DISPLAY): a
// fixture with the Win32 UI installed, the globals fresh and a sandbox as the program's
// folder, and a thread that answers the program's message boxes as a user would.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/win32_ui.h"
#include "tests/support/sandbox.h"

namespace tv::test {

struct ShownBox {
  std::string title;  // GBK
  std::string text;   // GBK
};

// Watches for message boxes of this process and presses a button in each: the next
// scripted answer, else the box's default button. Records what each box showed.
class BoxAnswerer {
 public:
  BoxAnswerer();
  ~BoxAnswerer();
  void Answer(int commandId);  // IDOK, IDYES, IDNO, IDCANCEL...
  // Folder browsers are cancelled; this is what the last one showed (GBK).
  std::vector<std::string> BrowserTexts();
  std::vector<ShownBox> Boxes();
  size_t Count(const std::string& title);
  int Browsers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return browsers_;
  }
  // Every box shown so far, readable, for failure messages.
  std::string Describe();

 private:
  void Watch();
  void Browse(HWND browser);

  std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<std::string> browserTexts_;
  int browsers_ = 0;
  std::vector<ShownBox> boxes_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The text of a window or control as GBK; a status bar pane's text.
std::string TextOf(HWND hwnd);
std::string PaneText(HWND bar, int pane);
std::wstring ClassOf(HWND hwnd);
// A control's place relative to its window's client area.
RECT PlaceInClient(HWND control);

// Saves what the screen shows of `window` as a PNG under the build tree's screenshot
// folder; the path written, empty on failure.
std::wstring SaveScreenshot(HWND window, const std::wstring& name);

// Ends the processes that process `id` started (and theirs), then it.
void EndProcessAndChildren(DWORD id);

class Win32Test : public Sandbox {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Handles window messages for `milliseconds`, or until `done` holds (false on timeout).
  void Pump(int milliseconds = 50);
  bool PumpUntil(const std::function<bool()>& done, int milliseconds = 10000);
  // Sets or (empty) deletes the game's registry value for this test; the old one comes
  // back afterwards.
  void SetGameKey(const std::string& gbkValue);

  std::unique_ptr<app::Win32Ui> ui;
  std::unique_ptr<BoxAnswerer> answerer;
  std::vector<std::string> opened;  // web pages the program asked to open

 private:
  std::optional<std::wstring> savedKey_;
  bool keySaved_ = false;
};

}  // namespace tv::test
