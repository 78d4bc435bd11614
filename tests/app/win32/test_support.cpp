/*
 * Helpers for tests on the real Win32 UI. Win32Test installs a fresh Win32Ui as the host, the
 * download globals, a BoxAnswerer and an empty game registry value, and TearDown undoes them in
 * reverse. BoxAnswerer's own thread polls the process's visible dialogs: message boxes are
 * recorded and clicked with a queued or default answer, while folder browsers have their texts
 * noted and are cancelled. Pump and PumpUntil drive the UI's message loop while a test waits on
 * the answerer or on posted work. The remaining helpers read text, pane text, class and placement
 * from real windows, save screenshots and end process trees.
 */
#include "tests/app/win32/test_support.h"

// After <windows.h>.
#include <tlhelp32.h>
#include <wincodec.h>

#include <chrono>
#include <filesystem>

#include "download_ui/download_globals.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "state/app_state.h"
#include "tests/support/gbk_assert.h"

namespace tv::test {
namespace {

// The value the program reads the game path from, under HKEY_CURRENT_USER. SetGameKey overwrites
// it for a test and TearDown puts back what was there.
const wchar_t kGameKey[] = L"Software\\Tencent\\LOL";
const wchar_t kGameValue[] = L"QQlogin";

// State handed to EnumWindows through its LPARAM: the process to match, and the dialogs found so
// far.
struct Search {
  DWORD process;
  std::vector<HWND> found;
};

// #32770 is the dialog class, which both message boxes and the folder browser use. Only visible
// dialogs of this process are kept, and returning TRUE lets the enumeration go on to the last
// window.
BOOL CALLBACK CollectBoxes(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == search->process && IsWindowVisible(window) && ClassOf(window) == L"#32770")
    search->found.push_back(window);
  return TRUE;
}

// Created on each call; when the folder already exists, CreateDirectoryW's failure is ignored.
std::wstring ScreenshotFolder() {
  // The build tree's folder, a Linux path, reached through Wine's drive Z:.
  std::wstring folder = L"Z:" + std::filesystem::path(TERRAVANE_SCREENSHOT_DIR).wstring();
  for (auto& c : folder)
    if (c == L'/') c = L'\\';
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

// Chained with && so the first failed WIC step skips the rest and ok is false. Every pointer
// starts null, so the loop below releases only what was created, newest first.
// WICBitmapIgnoreAlpha takes the captured bitmap as opaque.
bool WritePng(HBITMAP bitmap, const std::wstring& path) {
  IWICImagingFactory* factory = nullptr;
  IWICBitmap* image = nullptr;
  IWICStream* stream = nullptr;
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  bool ok =
      SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
      SUCCEEDED(factory->CreateBitmapFromHBITMAP(bitmap, nullptr, WICBitmapIgnoreAlpha, &image)) &&
      SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
      SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
      SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
      SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) &&
      SUCCEEDED(frame->Initialize(nullptr)) && SUCCEEDED(frame->WriteSource(image, nullptr)) &&
      SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
  for (IUnknown* p : std::initializer_list<IUnknown*>{frame, encoder, stream, image, factory})
    if (p) p->Release();
  return ok;
}

}  // namespace

// The watcher thread starts at construction, so boxes are answered from the moment the answerer
// exists.
BoxAnswerer::BoxAnswerer() : thread_([this] { Watch(); }) {}

// Watch reads stop_ once per pass, so the join can wait up to one 30 ms pass.
BoxAnswerer::~BoxAnswerer() {
  stop_ = true;
  thread_.join();
}

// Queued IDs are used oldest first, one for each new message box; a box that finds the queue empty
// gets its default button.
void BoxAnswerer::Answer(int commandId) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(commandId);
}

// Returned as a copy under the lock because the watcher thread replaces the list while tests read
// it.
std::vector<std::string> BoxAnswerer::BrowserTexts() {
  std::lock_guard<std::mutex> lock(mutex_);
  return browserTexts_;
}

// EnumChildWindows also visits grandchildren, so every nested control's text lands in the list.
BOOL CALLBACK CollectTexts(HWND child, LPARAM texts) {
  reinterpret_cast<std::vector<std::string>*>(texts)->push_back(TextOf(child));
  return TRUE;
}

// Notes what the folder browser shows, then cancels it as a user would.
void BoxAnswerer::Browse(HWND browser) {
  std::vector<std::string> texts;
  EnumChildWindows(browser, CollectTexts, reinterpret_cast<LPARAM>(&texts));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    browserTexts_ = texts;
  }
  // Posted rather than sent, so the watcher does not wait for the browser's thread to handle the
  // click.
  PostMessageW(browser, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

// A copy, because the watcher thread appends while the test reads.
std::vector<ShownBox> BoxAnswerer::Boxes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

// Counts exact title matches over one snapshot of the recorded boxes.
size_t BoxAnswerer::Count(const std::string& title) {
  size_t n = 0;
  for (const auto& box : Boxes()) n += box.title == title;
  return n;
}

// One readable line per box, meant for assertion messages.
std::string BoxAnswerer::Describe() {
  std::string all;
  for (const auto& box : Boxes()) all += Readable(box.title) + " | " + Readable(box.text) + "\n";
  return all;
}

// Each pass enumerates the dialogs afresh. answered keeps a box that is still showing from being
// recorded and clicked a second time on the next pass. Entries are dropped once their window is
// gone or hidden, so a reused handle counts as a new box.
void BoxAnswerer::Watch() {
  std::vector<HWND> answered;
  while (!stop_) {
    Search search{GetCurrentProcessId(), {}};
    EnumWindows(CollectBoxes, reinterpret_cast<LPARAM>(&search));
    std::erase_if(answered, [](HWND box) { return !IsWindow(box) || !IsWindowVisible(box); });
    for (HWND box : search.found) {
      if (std::find(answered.begin(), answered.end(), box) != answered.end()) continue;
      answered.push_back(box);
      // A message box has its text in static control 0xFFFF; the folder browser has none.
      if (!GetDlgItem(box, 0xFFFF)) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          ++browsers_;
        }
        Browse(box);
        continue;
      }
      int id = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // A message box's text is its static control 0xFFFF.
        boxes_.push_back({TextOf(box), TextOf(GetDlgItem(box, 0xFFFF))});
        if (!answers_.empty()) {
          id = answers_.front();
          answers_.pop_front();
        }
      }
      // With nothing queued, DM_GETDEFID's high word is DC_HASDEFID when the dialog has a default
      // button, whose ID is the low word. Otherwise IDOK is clicked.
      if (!id) {
        LRESULT def = SendMessageW(box, DM_GETDEFID, 0, 0);
        id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
      }
      // The click is posted as BN_CLICKED from that button's own handle, as a real press would be.
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
    }
    Sleep(30);
  }
}

// A null handle gives an empty string. The buffer has one extra slot for the terminator and is
// then cut to the count GetWindowTextW copied.
std::string TextOf(HWND hwnd) {
  if (!hwnd) return {};
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return app::FromUtf16(text);
}

// The low word of SB_GETTEXTLENGTHW is the length. The text is cut at its first null.
std::string PaneText(HWND bar, int pane) {
  std::wstring text(LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, pane, 0)) + 1, L'\0');
  SendMessageW(bar, SB_GETTEXTW, pane, reinterpret_cast<LPARAM>(text.data()));
  text.resize(wcslen(text.c_str()));
  return app::FromUtf16(text);
}

// GetClassNameW truncates longer names to 63 characters.
std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// The RECT is passed as two POINTs. A null source means screen coordinates are mapped into the
// parent's client area.
RECT PlaceInClient(HWND control) {
  RECT place{};
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// The window is redrawn and the message loop is run for 500 ms, then the window's screen rectangle
// is copied. An empty path means the PNG could not be written.
std::wstring SaveScreenshot(HWND window, const std::wstring& name) {
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // What was drawn reaches the screen from the message loop.
  const DWORD until = GetTickCount() + 500;
  MSG message;
  while (GetTickCount() < until) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(20);
  }
  RECT place{};
  GetWindowRect(window, &place);
  const int width = place.right - place.left, height = place.bottom - place.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // What the screen shows, as a user sees it, not what the window would paint.
  BitBlt(memory, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
  // The bitmap is deselected before WIC reads it and before DeleteObject frees it.
  SelectObject(memory, old);
  const std::wstring path = ScreenshotFolder() + L"\\" + name + L".png";
  const bool ok = WritePng(bitmap, path);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok ? path : std::wstring();
}

// Direct children are gathered from one snapshot and ended recursively before this process, so the
// whole tree below id goes, deepest first. The != id test skips an entry listed as its own parent.
// If the process cannot be opened, for example because it has already exited, nothing more is
// done.
void EndProcessAndChildren(DWORD id) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    std::vector<DWORD> children;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
      if (entry.th32ParentProcessID == id && entry.th32ProcessID != id)
        children.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    for (DWORD child : children) EndProcessAndChildren(child);
  }
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
}

// OleInitialize sets up COM on the test thread for WritePng's CoCreateInstance. The page opener
// only records URLs in opened, so no browser starts. The answerer is created after the UI exists.
// SetGameKey("") saves the user's real value and deletes it, so each test starts without one.
void Win32Test::SetUp() {
  Sandbox::SetUp();
  OleInitialize(nullptr);
  App() = AppState{};
  files::SetExecutableFolderForTests(GbkPath());
  ui = std::make_unique<app::Win32Ui>();
  ui->SetWebPageOpener([this](const std::string& url) { opened.push_back(url); });
  ui::Install(ui.get(), ui.get());
  CreateDownloadGlobals();
  answerer = std::make_unique<BoxAnswerer>();
  SetGameKey("");
}

// The answerer stops first, so no box is clicked during shutdown. The host is uninstalled before
// the UI is destroyed. The registry value is rewritten when one was saved, and deleted when none
// had existed.
void Win32Test::TearDown() {
  answerer.reset();
  ui::Install(nullptr);
  ReleaseDownloadGlobals();
  ui.reset();
  if (keySaved_) {
    if (savedKey_) {
      RegSetKeyValueW(HKEY_CURRENT_USER, kGameKey, kGameValue, REG_SZ, savedKey_->c_str(),
                      static_cast<DWORD>((savedKey_->size() + 1) * sizeof(wchar_t)));
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kGameKey, kGameValue);
    }
  }
  files::SetExecutableFolderForTests("");
  App() = AppState{};
  OleUninitialize();
  Sandbox::TearDown();
}

// The predicate never holds, so the loop pumps for the whole period.
void Win32Test::Pump(int milliseconds) {
  PumpUntil([] { return false; }, milliseconds);
}

// The condition is checked after each pump. One last check after the deadline still counts a
// condition met during the final sleep.
bool Win32Test::PumpUntil(const std::function<bool()>& done, int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    ui->PumpMessages();
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

// The original value is saved on the first call only, so later calls in the same test cannot
// replace the saved value with a test value. A failed read leaves savedKey_ unset, and TearDown
// then deletes the value. The size passed to RegSetKeyValueW is in bytes and includes the
// terminator.
void Win32Test::SetGameKey(const std::string& gbkValue) {
  if (!keySaved_) {
    wchar_t old[1024] = {};
    DWORD bytes = sizeof old;
    if (RegGetValueW(HKEY_CURRENT_USER, kGameKey, kGameValue, RRF_RT_REG_SZ, nullptr, old,
                     &bytes) == ERROR_SUCCESS)
      savedKey_ = old;
    keySaved_ = true;
  }
  if (gbkValue.empty()) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kGameKey, kGameValue);
    return;
  }
  const std::wstring value = app::ToUtf16(gbkValue);
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kGameKey, kGameValue, REG_SZ, value.c_str(),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

}  // namespace tv::test
