// Brushes of the attached theme live as long as the program; a theme is attached once.
#include "app/win32/skin.h"

// After <windows.h>.
#include <commctrl.h>

#include "app/win32/window_builder.h"

namespace tv::app {
namespace {

const ThemeColours* attached = nullptr;

COLORREF Ref(Rgb rgb) { return RGB(rgb.red, rgb.green, rgb.blue); }

struct Brushes {
  HBRUSH background = nullptr, button = nullptr, field = nullptr;
};
Brushes brushes;

BOOL CALLBACK RepaintOwn(HWND window, LPARAM) {
  wchar_t cls[64] = {};
  GetClassNameW(window, cls, 64);
  if (lstrcmpW(cls, kWindowClass) == 0) ApplySkin(window);
  return TRUE;
}

BOOL CALLBACK ColourStatusBar(HWND control, LPARAM colour) {
  wchar_t cls[64] = {};
  GetClassNameW(control, cls, 64);
  if (lstrcmpW(cls, STATUSCLASSNAMEW) == 0) SendMessageW(control, SB_SETBKCOLOR, 0, colour);
  return TRUE;
}

}  // namespace

void AttachSkin(int number) {
  const ThemeColours* theme = ThemeColoursOf(number);
  if (!theme) return;
  attached = theme;
  for (HBRUSH* brush : {&brushes.background, &brushes.button, &brushes.field})
    if (*brush) DeleteObject(*brush);
  brushes = {CreateSolidBrush(Ref(theme->background)), CreateSolidBrush(Ref(theme->button)),
             CreateSolidBrush(Ref(theme->field))};
  EnumThreadWindows(GetCurrentThreadId(), RepaintOwn, 0);
}

const ThemeColours* AttachedTheme() { return attached; }

HBRUSH BackgroundBrush() { return attached ? brushes.background : GetSysColorBrush(COLOR_BTNFACE); }

HBRUSH ControlColours(UINT message, HDC dc, HWND) {
  if (!attached) return nullptr;
  switch (message) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      SetTextColor(dc, Ref(attached->text));
      SetBkColor(dc, Ref(attached->field));
      return brushes.field;
    case WM_CTLCOLORBTN:
      // The text colour stays the system's so that a disabled button still looks greyed.
      SetBkColor(dc, Ref(attached->button));
      return brushes.background;
    default:  // labels and group boxes draw their text on the window's background
      SetTextColor(dc, Ref(attached->text));
      SetBkMode(dc, TRANSPARENT);
      return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  }
}

void ApplySkin(HWND window) {
  if (!window) return;
  if (attached) EnumChildWindows(window, ColourStatusBar, Ref(attached->bar));
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

}  // namespace tv::app
