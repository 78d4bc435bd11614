// Win32 implementation of the control operations. Control kinds are told apart by their
// window class; an operation that does not apply to a control's kind does nothing.
#include "app/win32/win32_ui.h"

// After <windows.h>.
#include <shlobj.h>
#include <windowsx.h>

#include <type_traits>
#include <vector>

#include "app/win32/picture_box.h"
#include "app/win32/skin.h"
#include "app/win32/window_builder.h"
#include "platform/shell.h"
#include "state/app_state.h"

namespace tv::app {
namespace {

// These messages are private: the first two go to the hidden message window, and kRunSelect goes
// to the window that holds the list.
constexpr UINT kRunQueued = WM_APP + 1;  // drain the queue of posted work
constexpr UINT kRunNow = WM_APP + 2;     // lParam: a std::function<void()>* to run
constexpr UINT kRunSelect = WM_APP + 3;  // lParam: the list whose choice to handle

std::wstring ClassName(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// The comparison ignores case; a null handle matches no class, so every operation on an unknown
// control name does nothing.
bool IsClass(HWND hwnd, const wchar_t* cls) {
  return hwnd && lstrcmpiW(ClassName(hwnd).c_str(), cls) == 0;
}

bool IsButton(HWND hwnd) {
  // Group boxes share the BUTTON class; their style tells them apart, so they never count as
  // buttons.
  return IsClass(hwnd, L"BUTTON") && (GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK) != BS_GROUPBOX;
}

std::wstring WindowText(HWND hwnd) {
  // The buffer has room for the text and its terminator; the string is then cut to the count
  // actually copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The folder the browser opens at: where the game is installed (the folder holding
// TCLS), if known.
int CALLBACK BrowseStarted(HWND browser, UINT message, LPARAM, LPARAM start) {
  // TRUE says that `start` points to a path string, the wide text that ChooseFolder keeps alive
  // while the browser is open.
  if (message == BFFM_INITIALIZED && start) SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, start);
  return 0;
}

struct DisabledWindows {
  HWND keep;
  std::vector<HWND> windows;
};

BOOL CALLBACK DisableOthers(HWND window, LPARAM param) {
  auto* state = reinterpret_cast<DisabledWindows*>(param);
  // Hidden or already disabled windows are left alone and not recorded, so re-enabling later
  // touches only what this disabled.
  if (window != state->keep && IsWindowVisible(window) && IsWindowEnabled(window)) {
    EnableWindow(window, FALSE);
    state->windows.push_back(window);
  }
  return TRUE;
}

struct FoundWindow {
  DWORD process;
  HWND window;
};

BOOL CALLBACK FirstVisibleOwn(HWND window, LPARAM param) {
  auto* found = reinterpret_cast<FoundWindow*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != found->process || !IsWindowVisible(window)) return TRUE;
  found->window = window;
  // Returning FALSE stops the enumeration at the first visible window of this process.
  return FALSE;
}

}  // namespace

std::wstring ToUtf16(const std::string& gbk) {
  std::wstring wide;
  // On failure the text is widened byte by byte, one character per byte.
  if (!win32::ToWide(gbk, wide)) {
    // Bytes that are not GBK are shown as what they would be in the user's code page.
    wide.assign(gbk.begin(), gbk.end());
  }
  return wide;
}

std::string FromUtf16(const std::wstring& text) { return win32::FromWide(text); }

// The constructing thread becomes the UI thread; every later thread check compares against it.
Win32Ui::Win32Ui() : uiThread_(GetCurrentThreadId()) {
  RegisterWindowClasses();
  // A message-only window is never shown; it carries queued and synchronous work to this thread.
  messageWindow_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), this);
}

Win32Ui::~Win32Ui() {
  // Timers are killed first, while their windows still exist.
  for (auto& [key, tick] : timers_) ::KillTimer(key.first, key.second);
  for (auto& [name, w] : windows_)
    if (IsWindow(w->hwnd)) {
      SetWindowLongPtrW(w->hwnd, GWLP_USERDATA, 0);
      DestroyWindow(w->hwnd);
    }
  if (messageWindow_) {
    SetWindowLongPtrW(messageWindow_, GWLP_USERDATA, 0);
    DestroyWindow(messageWindow_);
  }
}

NativeWindow& Win32Ui::AddWindow(const WindowLayout& layout) {
  // An unknown name gets a new empty slot; a live window already under that name is destroyed and
  // replaced.
  auto& slot = windows_[layout.name];
  if (slot && IsWindow(slot->hwnd)) {
    SetWindowLongPtrW(slot->hwnd, GWLP_USERDATA, 0);
    DestroyWindow(slot->hwnd);
  }
  slot = std::make_unique<NativeWindow>();
  // Only a pointer is kept, so the layout must outlive the window entry.
  slot->layout = &layout;
  return *slot;
}

NativeWindow* Win32Ui::Window(const std::string& name) {
  auto it = windows_.find(name);
  return it == windows_.end() ? nullptr : it->second.get();
}

HWND Win32Ui::Control(const std::string& window, const std::string& control) const {
  auto it = windows_.find(window);
  if (it == windows_.end()) return nullptr;
  auto found = it->second->controls.find(control);
  return found == it->second->controls.end() ? nullptr : found->second;
}

NativeWindow* Win32Ui::WindowOf(HWND hwnd) {
  if (!hwnd) return nullptr;
  // This is a linear search over the registered windows; a control's handle finds nothing.
  for (auto& [name, w] : windows_)
    if (w->hwnd == hwnd) return w.get();
  return nullptr;
}

void Win32Ui::OnClick(const std::string& window, const std::string& control,
                      std::function<void()> handler) {
  // Wiring works only once the control exists; wiring the same control again replaces the first
  // handler.
  if (HWND button = Control(window, control)) Window(window)->clicks[button] = std::move(handler);
}

void Win32Ui::OnSelect(const std::string& window, const std::string& control,
                       std::function<void()> handler) {
  if (HWND list = Control(window, control)) Window(window)->selects[list] = std::move(handler);
}

void Win32Ui::OnClose(const std::string& window, std::function<bool()> handler) {
  if (NativeWindow* w = Window(window)) w->close = std::move(handler);
}

void Win32Ui::RunNow(const std::function<void()>& fn) {
  // The function runs inline on the UI thread, or when the message window does not exist.
  if (GetCurrentThreadId() == uiThread_ || !messageWindow_) {
    fn();
  } else {
    // SendMessageW blocks until the UI thread has run fn, so the address of the caller's function
    // stays valid.
    SendMessageW(messageWindow_, kRunNow, 0, reinterpret_cast<LPARAM>(&fn));
  }
}

template <class Fn>
auto Win32Ui::OnUiAndWait(Fn fn) -> decltype(fn()) {
  using Result = decltype(fn());
  if constexpr (std::is_void_v<Result>) {
    RunNow([&] { fn(); });
  } else {
    // Result must be default-constructible; the UI thread overwrites it before RunNow returns.
    Result result{};
    RunNow([&] { result = fn(); });
    return result;
  }
}

void Win32Ui::SetCaption(const std::string& window, const std::string& control,
                         const std::string& text) {
  // Strings are captured by copy, since the posted work may run after this call returns.
  ui::Post(*this, [=, this] {
    HWND hwnd = Control(window, control);
    if (IsClass(hwnd, L"STATIC")) {
      // Only labels and buttons take a caption; labels go through SetLabelCaption with the
      // window's DPI.
      SetLabelCaption(hwnd, Window(window)->dpi, ToUtf16(text));
      // The label draws only its text: the window repaints what the old one covered,
      // and the controls there.
      RECT place{};
      GetWindowRect(hwnd, &place);
      // The label's old rectangle in screen coordinates is mapped into its parent's client area,
      // with the RECT treated as two points.
      MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&place), 2);
      RedrawWindow(GetParent(hwnd), &place, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    } else if (IsButton(hwnd)) {
      SetWindowTextW(hwnd, ToUtf16(text).c_str());
    }
  });
}

void Win32Ui::SetPicture(const std::string& window, const std::string& control,
                         std::string_view jpeg) {
  // The JPEG bytes are copied, since the view may not outlive this call.
  ui::Post(*this, [=, this, data = std::string(jpeg)] {
    HWND hwnd = Control(window, control);
    if (IsClass(hwnd, kPictureBoxClass)) SetPictureJpeg(hwnd, data);
  });
}

void Win32Ui::SetVisible(const std::string& window, const std::string& control, bool visible) {
  ui::Post(*this, [=, this] {
    // An empty control name means the window itself.
    if (control.empty()) {
      NativeWindow* w = Window(window);
      if (!w) return;
      ShowWindow(w->hwnd, visible ? SW_SHOW : SW_HIDE);
      if (visible) SetForegroundWindow(w->hwnd);
      return;
    }
    HWND hwnd = Control(window, control);
    if (!hwnd) return;
    // A control shown over others, as the archive bar over the picture, comes to the top.
    if (visible) SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // SW_SHOWNA shows the control without activating it.
    ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
  });
}

void Win32Ui::SetDisabled(const std::string& window, const std::string& control, bool disabled) {
  ui::Post(*this, [=, this] {
    HWND hwnd = Control(window, control);
    // Only buttons can be disabled this way; other kinds are left as they are.
    if (IsButton(hwnd)) EnableWindow(hwnd, !disabled);
  });
}

void Win32Ui::SetText(const std::string& window, const std::string& control,
                      const std::string& text) {
  ui::Post(*this, [=, this] {
    HWND hwnd = Control(window, control);
    if (IsClass(hwnd, L"EDIT")) SetWindowTextW(hwnd, ToUtf16(text).c_str());
    if (IsClass(hwnd, L"COMBOBOX")) {
      const std::wstring item = ToUtf16(text);
      // With -1 the search covers the whole list, and the match ignores letter case.
      LRESULT at = SendMessageW(hwnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(item.c_str()));
      // Text not in the list clears the selection, so the list shows nothing chosen.
      SendMessageW(hwnd, CB_SETCURSEL, at == CB_ERR ? static_cast<WPARAM>(-1) : at, 0);
    }
  });
}

std::string Win32Ui::GetText(const std::string& window, const std::string& control) {
  // The call is synchronous: the answer comes from the UI thread even when asked from another
  // thread.
  return OnUiAndWait([&]() -> std::string {
    HWND hwnd = Control(window, control);
    if (IsClass(hwnd, L"EDIT")) return FromUtf16(WindowText(hwnd));
    if (IsClass(hwnd, L"COMBOBOX")) {
      const LRESULT chosen = SendMessageW(hwnd, CB_GETCURSEL, 0, 0);
      // With no chosen item the result is an empty string, as it is for any control that is
      // neither an edit box nor a combo box.
      if (chosen == CB_ERR) return {};
      std::wstring item(static_cast<size_t>(SendMessageW(hwnd, CB_GETLBTEXTLEN, chosen, 0)) + 1,
                        L'\0');
      item.resize(static_cast<size_t>(
          SendMessageW(hwnd, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(item.data()))));
      return FromUtf16(item);
    }
    return {};
  });
}

void Win32Ui::SetPosition(const std::string& window, const std::string& control, int position) {
  ui::Post(*this, [=, this] {
    HWND hwnd = Control(window, control);
    if (IsClass(hwnd, PROGRESS_CLASSW)) SendMessageW(hwnd, PBM_SETPOS, position, 0);
  });
}

void Win32Ui::SetPaneText(const std::string& window, const std::string& control, int pane,
                          const std::string& text) {
  ui::Post(*this, [=, this] {
    HWND hwnd = Control(window, control);
    if (!IsClass(hwnd, STATUSCLASSNAMEW)) return;
    // SB_GETPARTS with 0 and 0 returns the number of panes; a bar with 2 panes takes pane 0 or 1,
    // and pane 2 is ignored.
    const int panes = static_cast<int>(SendMessageW(hwnd, SB_GETPARTS, 0, 0));
    if (pane < 0 || pane >= panes) return;
    SendMessageW(hwnd, SB_SETTEXTW, pane, reinterpret_cast<LPARAM>(ToUtf16(text).c_str()));
  });
}

void Win32Ui::PaintNow(const std::string& window, const std::string& control) {
  // From any other thread this does nothing; on the UI thread, UpdateWindow paints any pending
  // update at once, even while that thread is busy.
  if (GetCurrentThreadId() != uiThread_) return;
  if (HWND hwnd = Control(window, control); hwnd && IsWindowVisible(hwnd)) UpdateWindow(hwnd);
}

ui::WindowHandle Win32Ui::GetWindowHandle(const std::string& window) {
  return OnUiAndWait([&] {
    NativeWindow* w = Window(window);
    return reinterpret_cast<ui::WindowHandle>(w ? w->hwnd : nullptr);
  });
}

ui::Answer Win32Ui::MessageBox(const std::string& text, const std::string& title,
                               ui::Buttons buttons, ui::WindowHandle owner) {
  return OnUiAndWait([&] {
    // An owner that is no longer a window is dropped.
    HWND ownerWindow =
        IsWindow(reinterpret_cast<HWND>(owner)) ? reinterpret_cast<HWND>(owner) : nullptr;
    // Without an owner the box is task-modal: every window of the program waits for it.
    UINT style = static_cast<UINT>(buttons) | (ownerWindow ? 0 : MB_TASKMODAL);
    int pressed = MessageBoxW(ownerWindow, ToUtf16(text).c_str(), ToUtf16(title).c_str(), style);
    // The button set is used as message box style bits, and the pressed button's code becomes the
    // answer.
    return static_cast<ui::Answer>(pressed);
  });
}

std::string Win32Ui::ChooseFolder(const std::string& prompt) {
  return OnUiAndWait([&]() -> std::string {
    // The active window owns the browser; failing that, the first visible window of this process;
    // failing that, none.
    HWND owner = GetActiveWindow();
    if (!owner) owner = reinterpret_cast<HWND>(FindOwnWindow());
    std::wstring title = ToUtf16(prompt);
    std::wstring start;
    if (!GameRoot().empty()) win32::ToWide(GameRoot(), start);
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    browse.lpfn = BrowseStarted;
    // `start` lives until the lambda returns, so the pointer stays valid while the browser runs.
    browse.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
    // The browser disables its owner; the program's other windows wait too.
    DisabledWindows others{owner, {}};
    EnumThreadWindows(GetCurrentThreadId(), DisableOthers, reinterpret_cast<LPARAM>(&others));
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    // The windows are re-enabled as soon as the browser closes, whether a folder was chosen or
    // not.
    for (HWND window : others.windows) EnableWindow(window, TRUE);
    if (!chosen) return {};
    // The buffer has room for paths longer than MAX_PATH; it is cut at the terminator once filled.
    std::wstring path(MAX_PATH * 4, L'\0');
    const bool got =
        SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
    CoTaskMemFree(chosen);
    if (!got) return {};
    path.resize(wcslen(path.c_str()));
    bool clean = false;
    std::string gbk = win32::FromWide(path, &clean);
    if (clean) return gbk;
    // A name GBK cannot hold is passed on by its short form, which it can.
    std::wstring shortPath(path.size() + 1, L'\0');
    DWORD n =
        GetShortPathNameW(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
    // Zero means failure; a count not below the buffer size means the buffer was too small.
    if (n == 0 || n >= shortPath.size()) return {};
    shortPath.resize(n);
    gbk = win32::FromWide(shortPath, &clean);
    return clean ? gbk : std::string();
  });
}

void Win32Ui::OpenWebPage(const std::string& url) {
  // A replaced opener takes every page; otherwise the shell opens it.
  if (opener_) {
    opener_(url);
  } else {
    shell::OpenWebPage(url);
  }
}

ui::WindowHandle Win32Ui::FindOwnWindow() {
  FoundWindow found{GetCurrentProcessId(), nullptr};
  EnumWindows(FirstVisibleOwn, reinterpret_cast<LPARAM>(&found));
  return reinterpret_cast<ui::WindowHandle>(found.window);
}

bool Win32Ui::StartTimer(ui::WindowHandle window, int id, int periodMs,
                         std::function<void()> tick) {
  return OnUiAndWait([&] {
    HWND hwnd = reinterpret_cast<HWND>(window);
    // Only windows registered with this object and a positive period can get timers.
    if (!WindowOf(hwnd) || periodMs <= 0) return false;
    // SetTimer with an id already in use on that window resets that timer, and the map entry is
    // replaced too.
    if (!SetTimer(hwnd, static_cast<UINT_PTR>(id), static_cast<UINT>(periodMs), nullptr))
      return false;
    // The tick is held by shared_ptr, so a running tick keeps its function alive while its entry
    // is erased or replaced.
    timers_[{hwnd, static_cast<UINT_PTR>(id)}] =
        std::make_shared<std::function<void()>>(std::move(tick));
    return true;
  });
}

bool Win32Ui::KillTimer(ui::WindowHandle window, int id) {
  return OnUiAndWait([&] {
    HWND hwnd = reinterpret_cast<HWND>(window);
    auto it = timers_.find({hwnd, static_cast<UINT_PTR>(id)});
    // An unknown timer gives false, and nothing is killed.
    if (it == timers_.end()) return false;
    ::KillTimer(hwnd, static_cast<UINT_PTR>(id));
    timers_.erase(it);
    return true;
  });
}

void Win32Ui::PumpMessages() {
  // Only the UI thread pumps, since the message queue belongs to it.
  if (GetCurrentThreadId() != uiThread_) return;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The loop that waits for it must still see it.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32Ui::RunOnUiThread(std::function<void()> fn) {
  if (!messageWindow_) {
    // Without the message window, the work runs at once on the calling thread.
    fn();
    return;
  }
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    // Only the push that finds the queue empty posts a wake-up: three calls before the UI thread
    // runs cost one message, and RunQueued drains all three.
    wake = queue_.empty();
    queue_.push_back(std::move(fn));
  }
  if (wake) PostMessageW(messageWindow_, kRunQueued, 0, 0);
}

void Win32Ui::RunQueued() {
  // One at a time from the shared queue, so that work which pumps (a message box) and
  // runs later work meanwhile keeps the order.
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      // The lock is held only for the pop, so fn may queue more work, which this same loop then
      // runs.
      if (queue_.empty()) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }
}

void Win32Ui::HandleCommand(NativeWindow& w, HWND control, int code) {
  if (IsClass(control, L"COMBOBOX")) {
    // A choice from the dropped list ends in CBN_SELENDOK, also when the item chosen is
    // the one shown already (no CBN_SELCHANGE then); arrow keys on the closed list send
    // only CBN_SELCHANGE. One user action may send both: it is handled once, after its
    // notifications are through.
    const bool dropped = SendMessageW(control, CB_GETDROPPEDSTATE, 0, 0) != 0;
    // For example, a mouse choice sends CBN_SELCHANGE while the list is dropped, which is ignored,
    // then CBN_SELENDOK, which is handled.
    const bool chosen = code == CBN_SELENDOK || (code == CBN_SELCHANGE && !dropped);
    // selectPending stays set until kRunSelect arrives, so further notifications meanwhile post
    // nothing.
    if (chosen && w.selects.count(control) && !w.selectPending) {
      w.selectPending = true;
      PostMessageW(w.hwnd, kRunSelect, 0, reinterpret_cast<LPARAM>(control));
    }
    return;
  }
  if (code == BN_CLICKED && IsButton(control)) {
    auto it = w.clicks.find(control);
    if (it != w.clicks.end()) {
      auto handler = it->second;  // the handler may rewire the button
      handler();
    }
  }
}

bool Win32Ui::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                            LRESULT& result) {
  if (hwnd == messageWindow_ && messageWindow_) {
    // The message window handles only the two work messages; anything else is reported as not
    // handled.
    if (message == kRunQueued) {
      RunQueued();
      return true;
    }
    if (message == kRunNow) {
      (*reinterpret_cast<const std::function<void()>*>(lParam))();
      return true;
    }
    return false;
  }
  NativeWindow* w = WindowOf(hwnd);
  // Messages for windows not registered here are not handled.
  if (!w) return false;
  switch (message) {
    case WM_COMMAND:
      // A zero lParam comes from a menu or an accelerator; it runs nothing, yet counts as handled.
      if (lParam) HandleCommand(*w, reinterpret_cast<HWND>(lParam), HIWORD(wParam));
      return true;
    case kRunSelect: {
      // The flag is cleared before the handler runs, so a choice made during or after it can post
      // again.
      w->selectPending = false;
      auto it = w->selects.find(reinterpret_cast<HWND>(lParam));
      if (it != w->selects.end()) {
        auto handler = it->second;
        handler();
      }
      return true;
    }
    case WM_TIMER: {
      auto it = timers_.find({hwnd, static_cast<UINT_PTR>(wParam)});
      // A timer this object did not start is not handled here.
      if (it == timers_.end()) return false;
      auto tick = it->second;  // the tick may kill or replace its own timer
      (*tick)();
      return true;
    }
    case WM_CLOSE:
      // Without a close handler, the message is not handled here.
      if (!w->close) return false;
      // A handler that answers false keeps the window open.
      if (w->close()) DestroyWindow(hwnd);
      return true;
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, BackgroundBrush());
      // A nonzero result tells the system the background is erased.
      result = 1;
      return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      HBRUSH brush =
          ControlColours(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
      // Without a theme, the system's own colours are used.
      if (!brush) return false;
      result = reinterpret_cast<LRESULT>(brush);
      return true;
    }
    case WM_DPICHANGED:
      // The high word carries the new DPI, and lParam points to the suggested rectangle.
      RefitAfterDpiChange(*w, HIWORD(wParam), *reinterpret_cast<RECT*>(lParam));
      return true;
    default:
      return false;
  }
}

}  // namespace tv::app
