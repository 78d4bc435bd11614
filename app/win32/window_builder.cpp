// One font face for both windows, a CJK one so that every caption reads in Chinese; the
// sizes are small enough that the fixed captions fit the original layout's slots.
#include "app/win32/window_builder.h"

#include <algorithm>
#include <map>

#include "app/win32/picture_box.h"
#include "app/win32/skin.h"

namespace tv::app {

const wchar_t kWindowClass[] = L"TerravaneWindow";

namespace {

using K = ControlKind;

constexpr int kFirstId = 100;
// Font heights in pixels at 96 DPI: the controls', the smaller ones a label may fall
// back to when its caption is wider than its slot, and the status bars'.
constexpr int kFontPixels = 12;
constexpr int kLabelFontPixels[] = {12, 11, 10};
constexpr int kStatusFontPixels = 10;
constexpr int kComboListPixels = 240;  // the dropped list's height below the field

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* ui = reinterpret_cast<Win32Ui*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  LRESULT result = 0;
  if (ui && ui->HandleMessage(hwnd, message, wParam, lParam, result)) return result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int CALLBACK NoteFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  (void)font;
  return 0;
}

bool HasFace(const wchar_t* face) {
  LOGFONTW want{};
  want.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(want.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &want, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

// The first installed face that holds the Chinese captions; Windows ships the first
// ones, a Linux desktop under Wine the last.
const wchar_t* FontFace() {
  static const wchar_t* face = [] {
    for (const wchar_t* candidate :
         {L"Microsoft YaHei", L"微软雅黑", L"SimSun", L"宋体", L"WenQuanYi Micro Hei",
          L"Noto Sans CJK SC", L"Droid Sans Fallback"})
      if (HasFace(candidate)) return candidate;
    return L"SimSun";
  }();
  return face;
}

HFONT FontOfHeight(int pixels) {
  static std::map<int, HFONT> fonts;  // kept for the whole run, shared by the windows
  HFONT& font = fonts[pixels];
  if (!font)
    font = CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, FontFace());
  return font;
}

struct Place {
  int x, y;
};

const wchar_t* ClassOf(ControlKind kind) {
  switch (kind) {
    case K::Button:
    case K::GroupBox:
      return L"BUTTON";
    case K::Label:
    case K::TransparentLabel:
      return L"STATIC";
    case K::EditBox:
      return L"EDIT";
    case K::ComboBox:
      return L"COMBOBOX";
    case K::PictureBox:
      return kPictureBoxClass;
    case K::ProgressBar:
      return PROGRESS_CLASSW;
    case K::StatusBar:
      return STATUSCLASSNAMEW;
    case K::ArchiveControl:
      return nullptr;
  }
  return nullptr;
}

DWORD StyleOf(ControlKind kind) {
  switch (kind) {
    case K::Button:
      return BS_PUSHBUTTON | WS_TABSTOP;
    case K::GroupBox:
      return BS_GROUPBOX;
    case K::Label:
    case K::TransparentLabel:
      return SS_LEFT | SS_NOPREFIX;
    case K::EditBox:
      return ES_AUTOHSCROLL | WS_TABSTOP;
    case K::ComboBox:
      return CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    case K::ProgressBar:
      return PBS_SMOOTH;
    case K::StatusBar:
      // Placed by the layout like any control, not glued to the window's bottom.
      return CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
    default:
      return 0;
  }
}

// Parts are given by their right edges.
void SetPanes(HWND bar, const ControlLayout& c, UINT dpi) {
  std::vector<int> edges;
  int right = 0;
  for (const auto& pane : c.panes) edges.push_back(right += Scaled(pane.width, dpi));
  SendMessageW(bar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

HWND MakeControl(HWND parent, const ControlLayout& c, int id) {
  const wchar_t* cls = ClassOf(c.kind);
  if (!cls) return nullptr;
  // Labels overlap their neighbours by a few pixels in the layout; they draw only their
  // text, so they are not clipped by the siblings above them.
  const bool label = c.kind == K::Label || c.kind == K::TransparentLabel;
  DWORD style =
      WS_CHILD | (label ? 0 : WS_CLIPSIBLINGS) | StyleOf(c.kind) | (c.hidden ? 0 : WS_VISIBLE);
  DWORD exStyle = c.kind == K::EditBox ? WS_EX_CLIENTEDGE : 0;
  std::wstring text = c.kind == K::StatusBar ? std::wstring() : ToUtf16(c.text);
  HWND control = CreateWindowExW(exStyle, cls, text.c_str(), style, 0, 0, c.width, c.height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  if (!control) return nullptr;
  switch (c.kind) {
    case K::ComboBox:
      for (const auto& item : c.items)
        SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToUtf16(item).c_str()));
      break;
    case K::ProgressBar:
      SendMessageW(control, PBM_SETRANGE32, 0, 100);
      break;
    case K::StatusBar:
      SetPanes(control, c, 96);
      for (size_t i = 0; i < c.panes.size(); ++i)
        SendMessageW(control, SB_SETTEXTW, i,
                     reinterpret_cast<LPARAM>(ToUtf16(c.panes[i].text).c_str()));
      break;
    default:
      break;
  }
  return control;
}

// A drop-down list's height is that of the field and its list; the field's own height
// follows its item height, set so that the field is the layout's height.
// The field's height follows the item height, corrected until the field has the
// layout's height: not every system reads back the item height it was given, and moving
// the list may give the field its font's height again.
void PlaceCombo(HWND combo, int x, int y, int width, int height, UINT dpi) {
  MoveWindow(combo, x, y, width, height + Scaled(kComboListPixels, dpi), TRUE);
  LRESULT item = SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  for (int round = 0; round < 4; ++round) {
    RECT field{};
    GetWindowRect(combo, &field);
    const int have = field.bottom - field.top;
    if (have == height) return;
    item = std::max<LRESULT>(1, item + height - have);
    SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), item);
  }
}

// Every control's place in the client area at `dpi`. A box's children are placed at the
// scaled box plus their scaled offset, so that their place relative to the box is the
// layout's at any DPI.
std::vector<RECT> ScaledPlaces(const WindowLayout& layout, UINT dpi) {
  std::vector<RECT> places;
  std::map<std::string, Place> boxes;
  for (const auto& c : layout.controls) {
    Place at{Scaled(c.x, dpi), Scaled(c.y, dpi)};
    if (!c.container.empty()) at = {at.x + boxes[c.container].x, at.y + boxes[c.container].y};
    if (c.kind == K::GroupBox) boxes[c.name] = at;
    places.push_back({at.x, at.y, at.x + Scaled(c.width, dpi), at.y + Scaled(c.height, dpi)});
  }
  return places;
}

// The outer size is the layout's, grown where the frame would cut controls off.
void FitWindow(NativeWindow& w, bool movedBySystem) {
  const WindowLayout& layout = *w.layout;
  const UINT dpi = w.dpi;
  int right = 0, bottom = 0;
  const std::vector<RECT> places = ScaledPlaces(layout, dpi);
  for (size_t i = 0; i < places.size(); ++i) {
    if (layout.controls[i].kind == K::ArchiveControl) continue;
    right = std::max<int>(right, places[i].right);
    bottom = std::max<int>(bottom, places[i].bottom);
  }
  RECT outer{};
  GetWindowRect(w.hwnd, &outer);
  int x = outer.left, y = outer.top;
  int width = Scaled(layout.width, dpi), height = Scaled(layout.height, dpi);
  if (!movedBySystem) x = Scaled(layout.x, dpi), y = Scaled(layout.y, dpi);
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, GetWindowLongW(w.hwnd, GWL_STYLE), FALSE,
                     GetWindowLongW(w.hwnd, GWL_EXSTYLE));
  const int frameX = frame.right - frame.left, frameY = frame.bottom - frame.top;
  width = std::max(width, right + frameX);
  height = std::max(height, bottom + frameY);
  SetWindowPos(w.hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

UINT DpiOf(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = getDpiForWindow && hwnd ? getDpiForWindow(hwnd) : 0;
  if (dpi == 0) {
    HDC screen = GetDC(nullptr);
    dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
  }
  return dpi ? dpi : 96;
}

int Scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), 96); }

void SetLabelCaption(HWND label, UINT dpi, const std::wstring& caption) {
  RECT box{};
  GetClientRect(label, &box);
  HDC dc = GetDC(label);
  HFONT chosen = nullptr;
  for (int pixels : kLabelFontPixels) {
    chosen = FontOfHeight(Scaled(pixels, dpi));
    HGDIOBJ old = SelectObject(dc, chosen);
    SIZE extent{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
    SelectObject(dc, old);
    if (extent.cx <= box.right) break;
  }
  ReleaseDC(label, dc);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), FALSE);
  SetWindowTextW(label, caption.c_str());
}

void PlaceControls(NativeWindow& w) {
  const UINT dpi = w.dpi;
  const std::vector<RECT> places = ScaledPlaces(*w.layout, dpi);
  for (size_t i = 0; i < places.size(); ++i) {
    const ControlLayout& c = w.layout->controls[i];
    auto found = w.controls.find(c.name);
    if (found == w.controls.end()) continue;
    HWND control = found->second;
    const int x = places[i].left, y = places[i].top;
    const int width = places[i].right - x, height = places[i].bottom - y;
    const int fontPixels = c.kind == K::StatusBar ? kStatusFontPixels : kFontPixels;
    SendMessageW(control, WM_SETFONT,
                 reinterpret_cast<WPARAM>(FontOfHeight(Scaled(fontPixels, dpi))), FALSE);
    if (c.kind == K::ComboBox) {
      PlaceCombo(control, x, y, width, height, dpi);
      continue;
    }
    MoveWindow(control, x, y, width, height, TRUE);
    if (c.kind == K::StatusBar) SetPanes(control, c, dpi);
    if (c.kind == K::Label || c.kind == K::TransparentLabel) {
      wchar_t text[256] = {};
      GetWindowTextW(control, text, 256);
      SetLabelCaption(control, dpi, text);
    }
  }
  InvalidateRect(w.hwnd, nullptr, TRUE);
}

void RegisterWindowClasses() {
  static const bool registered = [] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.style = CS_HREDRAW | CS_VREDRAW;
    cls.lpfnWndProc = WindowProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hIcon = LoadIconW(cls.hInstance, MAKEINTRESOURCEW(1));
    cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    cls.lpszClassName = kWindowClass;
    RegisterClassExW(&cls);
    RegisterPictureBoxClass();
    return true;
  }();
  (void)registered;
}

HWND BuildWindow(const WindowLayout& layout, Win32Ui& ui) {
  RegisterWindowClasses();
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS;
  HWND hwnd = CreateWindowExW(0, kWindowClass, ToUtf16(layout.title).c_str(), style, layout.x,
                              layout.y, layout.width, layout.height, nullptr, nullptr,
                              GetModuleHandleW(nullptr), &ui);
  if (!hwnd) return nullptr;
  NativeWindow& w = ui.AddWindow(layout);
  w.hwnd = hwnd;
  w.dpi = DpiOf(hwnd);
  int id = kFirstId;
  for (const auto& c : layout.controls) {
    if (HWND control = MakeControl(hwnd, c, id)) w.controls[c.name] = control;
    ++id;
  }
  // Group boxes go below the controls they frame, so that those are drawn over them.
  for (const auto& c : layout.controls)
    if (c.kind == K::GroupBox && w.controls.count(c.name))
      SetWindowPos(w.controls[c.name], HWND_BOTTOM, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  FitWindow(w, false);
  PlaceControls(w);
  ApplySkin(hwnd);
  if (layout.visibleWhenLoaded) ui.SetVisible(layout.name, {}, true);
  return hwnd;
}

void RefitAfterDpiChange(NativeWindow& w, UINT dpi, const RECT& suggested) {
  w.dpi = dpi;
  SetWindowPos(w.hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  FitWindow(w, true);
  PlaceControls(w);
}

}  // namespace tv::app
