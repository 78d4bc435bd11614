// Native windows from the layout data. Layout pixels are taken at 96 DPI and scaled by
// the window's DPI; children of a group box are the box's siblings, placed at the box's
// position plus their own, so that their notifications reach the window.
#pragma once

#include "app/win32/win32_ui.h"

namespace tv::app {

// The window class of both top-level windows and of the picture box, registered once.
extern const wchar_t kWindowClass[];
void RegisterWindowClasses();

// Builds `layout` as a top-level window registered with `ui`, shown when the layout
// says so. Controls get the ids 100 + their index in the layout.
HWND BuildWindow(const WindowLayout& layout, Win32Ui& ui);

// The DPI `hwnd` is shown at (96 where the system cannot tell).
UINT DpiOf(HWND hwnd);
// `pixels` at 96 DPI, at `dpi`.
int Scaled(int pixels, UINT dpi);
// Places the window and every control for `w.dpi`, with fonts of that size.
void PlaceControls(NativeWindow& w);
// Sets a label's caption in the largest of the program's font sizes that fits its width.
void SetLabelCaption(HWND label, UINT dpi, const std::wstring& caption);
// WM_DPICHANGED: the window takes the system's suggested place, then fits its controls.
void RefitAfterDpiChange(NativeWindow& w, UINT dpi, const RECT& suggested);

}  // namespace tv::app
