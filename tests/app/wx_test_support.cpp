/*
 * Starts wx once for the whole test process, then gives each test a fixture. The fixture puts a
 * fake xdg-open first on PATH, points WINEPREFIX into the sandbox, resets AppState and the
 * download globals, and installs a fresh wx UI. It also creates a DialogAnswerer, whose 25 ms
 * timer scans the top-level windows for modal message boxes and folder dialogs and answers them
 * from scripted queues. TearDown undoes this in reverse order: it stops the answerer before the
 * windows are destroyed, uninstalls the UI before deleting it, and restores the environment last.
 * Pump and PumpUntil yield to the wx event loop so that timers, modal loops and posted events run
 * while a test waits.
 */
#include "tests/app/wx_test_support.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/folder_dialog.h"
#include "app/message_dialog.h"
#include "app/program.h"
#include "download_ui/download_globals.h"
#include "state/app_state.h"

namespace tv::test {
namespace {

// A failed wx assertion fails the test instead of opening a dialog nobody answers.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
  // ADD_FAILURE_AT records a non-fatal failure at wx's own file and line and then returns, so wx
  // carries on instead of blocking on an assertion dialog.
  ADD_FAILURE_AT(file.utf8_str(), line)
      << "wx assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}

void StartWxOnce() {
  // A function-local static runs the lambda once per process, because wx cannot be started a
  // second time. Every later call reuses the first result, so a failed start fails each later test
  // too.
  static bool started = [] {
    wxSetAssertHandler(FailOnAssert);
    // The windows are tested as a player of the Chinese release sees them, where the
    // system has that locale (scripts/install-deps makes it).
    if (std::setlocale(LC_ALL, "zh_CN.UTF-8")) setenv("LC_ALL", "zh_CN.UTF-8", 1);
    // The application object must exist before wxEntryStart, which initialises wx around it.
    wxApp::SetInstance(new wxApp);
    // wxEntryStart takes argc by reference and a non-const argv, so both live in static storage
    // that outlives this lambda.
    static int argc = 1;
    static char name[] = "terravane-gui-test";
    static char* argv[] = {name, nullptr};
    bool ok = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    app::UseUserLocale();  // as the program does
    return ok;
  }();
  // An ASSERT in a void helper leaves only this function; SetUp checks HasFatalFailure right after
  // the call.
  ASSERT_TRUE(started) << "wx could not start: is there an X display ($DISPLAY)?";
}

}  // namespace

// The timer needs a started wx, so SetUp creates the answerer only after StartWxOnce and the UI.
DialogAnswerer::DialogAnswerer() : timer_(std::make_unique<wxTimer>()) {
  timer_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
  // A modal dialog runs its own event loop, which keeps dispatching timer events, so Poll still
  // runs while the code under test is blocked in ShowModal.
  timer_->Start(25);
}

// The timer is stopped here so that no Poll fires into an answerer that is being destroyed.
DialogAnswerer::~DialogAnswerer() { timer_->Stop(); }

void DialogAnswerer::Answer(ui::Answer answer) { answers_.push_back(answer); }
void DialogAnswerer::ChooseFolder(std::string nativeUtf8Path) {
  folders_.push_back(std::move(nativeUtf8Path));
}
// An empty path in the queue means "cancel", which Poll tests with folder.empty().
void DialogAnswerer::CancelFolder() { folders_.push_back({}); }

// Poll handles at most one dialog per tick and returns after it; a dialog opened by that answer is
// handled on a later tick.
void DialogAnswerer::Poll() {
  for (wxWindow* window : wxTopLevelWindows) {
    // Only boxes already inside their modal loop are handled; a box that is not yet shown is left
    // for a later tick, so no button is pressed before ShowModal starts.
    if (auto* box = dynamic_cast<app::MessageDialog*>(window); box && box->IsModal()) {
      ShownBox shown{app::FromWx(box->GetTitle()), app::FromWx(box->text()), box->buttons()};
      boxes_.push_back(shown);
      // The hook runs before an answer is taken from the queue, so an Answer queued from inside
      // the hook applies to this same box.
      if (onBox_) onBox_(shown);
      ui::Answer answer = ui::Answer::None;
      if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
      }
      // With no scripted answer, or with one naming a button the box lacks, the box gets Ok, else
      // Yes. A box with neither button stays open and is recorded again on the next tick.
      if (answer == ui::Answer::None || !box->Press(answer))
        box->Press(ui::Answer::Ok) || box->Press(ui::Answer::Yes);
      return;
    }
    if (auto* chooser = dynamic_cast<app::FolderDialog*>(window); chooser && chooser->IsModal()) {
      // The browser is counted and its starting folder recorded before the decision, so cancelled
      // browsers show up in foldersAsked and foldersShown too.
      ++foldersAsked_;
      foldersShown_.push_back(chooser->Path().utf8_string());
      std::string folder;
      if (!folders_.empty()) {
        folder = folders_.front();
        folders_.pop_front();
      }
      if (folder.empty()) {
        chooser->Dismiss();
      } else {
        chooser->Enter(wxString::FromUTF8(folder));
      }
      return;
    }
  }
}

// Only the pointer to `name` is kept, so the caller's string must outlive this object; string
// literals do.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  // The old value is saved so that the destructor can put it back, or can unset the variable if it
  // had none.
  if (const char* old = std::getenv(name)) old_ = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_, old_->c_str(), 1);
  } else {
    unsetenv(name_);
  }
}

void WxTest::SetUp() {
  // Sandbox::SetUp runs first because dir(), WriteFile and the paths below depend on it.
  Sandbox::SetUp();
  // GTK aborts the whole process without a display; fail with the reason instead.
  ASSERT_TRUE(std::getenv("DISPLAY") != nullptr)
      << "GUI tests need an X display: run them under xvfb-run";
  // The fake xdg-open appends its first argument to opened.txt, so a test can read back which
  // pages the program asked to open.
  WriteFile("bin/xdg-open",
            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + (dir() / "opened.txt").string() + "\"\n");
  // Setting owner_all makes the script executable; without it the shell could not run it from
  // PATH.
  std::filesystem::permissions(dir() / "bin/xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  // The sandbox's bin comes first on PATH so the fake is found before the system's xdg-open;
  // /usr/bin:/bin is used when PATH is unset.
  path_.emplace("PATH", (dir() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
  prefix_.emplace("WINEPREFIX", (dir() / "wine").string());
  StartWxOnce();
  // On a failed start ui stays null, which TearDown checks to skip the wx teardown.
  if (HasFatalFailure()) return;
  App() = AppState{};
  CreateDownloadGlobals();
  ui = std::make_unique<app::WxUi>();
  // The same WxUi object is installed in both roles.
  ui::Install(ui.get(), ui.get());
  answerer = std::make_unique<DialogAnswerer>();
}

void WxTest::TearDown() {
  if (!ui) {  // wx never started
    Sandbox::TearDown();
    return;
  }
  // The answerer goes first so that its timer cannot poll windows that are being destroyed.
  answerer.reset();
  // The list is copied because Destroy can change wxTopLevelWindows while it is being iterated.
  std::vector<wxWindow*> windows(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
  for (wxWindow* window : windows) window->Destroy();
  // wx deletes destroyed top-level windows during idle processing, so this step frees them before
  // the UI is uninstalled.
  wxTheApp->ProcessIdle();  // deletes the destroyed windows
  Pump(20);
  // The UI is uninstalled before it is deleted, so no global keeps a pointer to a freed object.
  ui::Install(nullptr);
  ui.reset();
  ReleaseDownloadGlobals();
  // The environment is restored only after everything that may still read PATH or WINEPREFIX is
  // gone.
  path_.reset();
  prefix_.reset();
  Sandbox::TearDown();
}

// `done` is checked before any deadline or yield, so a condition that already holds returns true
// at once without handling events.
bool WxTest::PumpUntil(const std::function<bool()>& done, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // The 5 ms sleep after each Yield keeps the loop from spinning at full CPU while it waits for
    // timers or child processes.
    wxTheApp->Yield(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void WxTest::Pump(int milliseconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // The deadline is the wait plus one second, so the call normally ends by time; for example, 50
  // ms gives a 1.05 s deadline and returns after about 50 ms.
  PumpUntil([until] { return std::chrono::steady_clock::now() >= until; },
            milliseconds / 1000.0 + 1);
}

void WxTest::Click(const std::string& window, const std::string& control) {
  // Control returns null for an unknown name and the cast returns null for a control that is not a
  // wxButton; either case ends the test here.
  auto* button = dynamic_cast<wxButton*>(ui->Control(window, control));
  ASSERT_NE(button, nullptr) << control;
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  // ProcessWindowEvent runs the button's handlers synchronously; a handler that opens a modal
  // dialog blocks here until the answerer's timer answers it.
  button->ProcessWindowEvent(click);
}

}  // namespace tv::test
