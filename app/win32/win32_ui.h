// The UI host and controls on native Win32 windows: windows and controls registered by
// name, the control operations, message boxes, the folder browser, window timers, the
// message pump and work posted to the UI thread through a hidden message window.
// GBK texts become UTF-16 here and nowhere else.
#pragma once

#include "platform/win32/wide.h"
// After <windows.h>.
#include <commctrl.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "app/handlers.h"
#include "layouts/window_layouts.h"
#include "platform/ui.h"
#include "platform/ui_controls.h"

namespace tv::app {

std::wstring ToUtf16(const std::string& gbk);
std::string FromUtf16(const std::wstring& text);

// One top-level window built from a layout: its controls by name and their handlers.
struct NativeWindow {
  const WindowLayout* layout = nullptr;
  HWND hwnd = nullptr;
  UINT dpi = 96;
  std::map<std::string, HWND> controls;
  std::map<HWND, std::function<void()>> clicks, selects;
  std::function<bool()> close;
  bool selectPending = false;  // a list choice waiting to be handled once
};

class Win32Ui final : public ui::Host, public ui::Controls, public EventWiring {
 public:
  Win32Ui();
  ~Win32Ui() override;

  // Registration, on the UI thread; the builder adds a window with its controls.
  NativeWindow& AddWindow(const WindowLayout& layout);
  NativeWindow* Window(const std::string& name);
  HWND Control(const std::string& window, const std::string& control) const;

  void OnClick(const std::string& window, const std::string& control,
               std::function<void()> handler) override;
  void OnSelect(const std::string& window, const std::string& control,
                std::function<void()> handler) override;
  void OnClose(const std::string& window, std::function<bool()> handler) override;

  // ui::Controls and ui::Host. Called off the UI thread, setters are queued to it in
  // order and the others wait for it to answer.
  void SetCaption(const std::string& window, const std::string& control,
                  const std::string& text) override;
  void SetPicture(const std::string& window, const std::string& control,
                  std::string_view jpeg) override;
  void SetVisible(const std::string& window, const std::string& control, bool visible) override;
  void SetDisabled(const std::string& window, const std::string& control, bool disabled) override;
  void SetText(const std::string& window, const std::string& control,
               const std::string& text) override;
  std::string GetText(const std::string& window, const std::string& control) override;
  void SetPosition(const std::string& window, const std::string& control, int position) override;
  void SetPaneText(const std::string& window, const std::string& control, int pane,
                   const std::string& text) override;
  void PaintNow(const std::string& window, const std::string& control) override;
  ui::WindowHandle GetWindowHandle(const std::string& window) override;
  ui::Answer MessageBox(const std::string& text, const std::string& title, ui::Buttons buttons,
                        ui::WindowHandle owner) override;
  std::string ChooseFolder(const std::string& prompt) override;
  void OpenWebPage(const std::string& url) override;
  ui::WindowHandle FindOwnWindow() override;
  bool StartTimer(ui::WindowHandle window, int id, int periodMs,
                  std::function<void()> tick) override;
  bool KillTimer(ui::WindowHandle window, int id) override;
  void PumpMessages() override;
  void RunOnUiThread(std::function<void()> fn) override;

  // The window procedure's share: true when the message was ours to handle.
  bool HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // Web pages go here instead of the browser when set (tests).
  void SetWebPageOpener(std::function<void(const std::string&)> opener) {
    opener_ = std::move(opener);
  }

 private:
  NativeWindow* WindowOf(HWND hwnd);
  void RunQueued();
  // Runs `fn` on the UI thread and waits until it has run.
  void RunNow(const std::function<void()>& fn);
  template <class Fn>
  auto OnUiAndWait(Fn fn) -> decltype(fn());
  void HandleCommand(NativeWindow& w, HWND control, int code);

  HWND messageWindow_ = nullptr;
  DWORD uiThread_ = 0;
  std::map<std::string, std::unique_ptr<NativeWindow>> windows_;
  std::map<std::pair<HWND, UINT_PTR>, std::shared_ptr<std::function<void()>>> timers_;
  std::mutex queueMutex_;
  std::deque<std::function<void()>> queue_;
  std::function<void(const std::string&)> opener_;
};

}  // namespace tv::app
