// The installed host and controls, the silent host used before any is installed, and the
// default bodies.
#include "platform/ui.h"

#include <atomic>
#include <thread>

#include "platform/ui_controls.h"

namespace tv::ui {

// The optional host operations default to nothing: no folder (empty text), no browser, and no
// window (handle 0).
std::string Host::ChooseFolder(const std::string&) { return {}; }
void Host::OpenWebPage(const std::string&) {}
WindowHandle Host::FindOwnWindow() { return 0; }

// Every control operation does nothing by default, and the queries answer empty text or handle 0,
// so a front end overrides only what it supports.
void Controls::SetCaption(const std::string&, const std::string&, const std::string&) {}
void Controls::SetPicture(const std::string&, const std::string&, std::string_view) {}
void Controls::SetVisible(const std::string&, const std::string&, bool) {}
void Controls::SetDisabled(const std::string&, const std::string&, bool) {}
void Controls::SetText(const std::string&, const std::string&, const std::string&) {}
std::string Controls::GetText(const std::string&, const std::string&) { return {}; }
void Controls::SetPosition(const std::string&, const std::string&, int) {}
void Controls::SetPaneText(const std::string&, const std::string&, int, const std::string&) {}
void Controls::PaintNow(const std::string&, const std::string&) {}
WindowHandle Controls::GetWindowHandle(const std::string&) { return 0; }

namespace {

class SilentHost final : public Host {
 public:
  Answer MessageBox(const std::string&, const std::string&, Buttons buttons,
                    WindowHandle) override {
    // Answers as if the user agreed: Yes for the two sets with a Yes button, Ok for every other
    // set, so code that asks goes on without a user.
    return (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel) ? Answer::Yes
                                                                          : Answer::Ok;
  }
  // Without a front end there are no timers, so starting one reports failure and killing one finds
  // none.
  bool StartTimer(WindowHandle, int, int, std::function<void()>) override { return false; }
  bool KillTimer(WindowHandle, int) override { return false; }
  void PumpMessages() override {}
  // There is no loop to queue on, so posted work runs at once on the calling thread.
  void RunOnUiThread(std::function<void()> fn) override { fn(); }
};

SilentHost silentHost;
Controls noControls;
// Atomic so that any thread can read the host in use while Install swaps it; starting at the
// silent host and the no-op controls keeps TheHost and TheControls from ever dereferencing null.
std::atomic<Host*> currentHost{&silentHost};
std::atomic<Controls*> currentControls{&noControls};
// A default thread id matches no running thread, so IsUiThread is false everywhere until Install
// runs.
std::atomic<std::thread::id> uiThread{};

}  // namespace

void Install(Host* host, Controls* controls) {
  currentHost.store(host ? host : &silentHost);
  currentControls.store(controls ? controls : &noControls);
  // The installing thread becomes the UI thread; a later Install from another thread moves it
  // there.
  uiThread.store(std::this_thread::get_id());
}

Host& TheHost() { return *currentHost.load(); }
Controls& TheControls() { return *currentControls.load(); }

bool IsUiThread() { return uiThread.load() == std::this_thread::get_id(); }

void PumpIfUiThread() {
  if (IsUiThread()) TheHost().PumpMessages();
}

void Post(Host& host, std::function<void()> fn) {
  // On the UI thread the work runs synchronously before Post returns, ahead of any events already
  // waiting.
  if (IsUiThread()) {
    fn();
  } else {
    host.RunOnUiThread(std::move(fn));
  }
}

void Post(std::function<void()> fn) { Post(TheHost(), std::move(fn)); }

Answer ShowMessage(const std::string& text, const std::string& title, Buttons buttons) {
  // An empty title is replaced by the default one; owner 0 gives the box no owner window.
  return TheHost().MessageBox(text, title.empty() ? "信息：" : title, buttons, 0);
}

}  // namespace tv::ui
