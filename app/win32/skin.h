// The built-in colour themes on native controls: the windows paint their background in
// the theme's colour and answer the controls' WM_CTLCOLOR* requests with its colours.
// No skin library is written, shipped or loaded.
#pragma once

#include "app/theme_colours.h"
#include "platform/win32/wide.h"

namespace tv::app {

// Makes theme `number` the program's skin and repaints the program's windows. A number
// outside 1 to 33 attaches nothing and leaves the current skin.
void AttachSkin(int number);
// The attached theme, or nullptr.
const ThemeColours* AttachedTheme();
// The window background: the theme's, or the system's without one.
HBRUSH BackgroundBrush();
// The answer to a WM_CTLCOLOR* `message` for `control` drawing into `dc`; nullptr
// without a theme (the window procedure then lets the system answer). Labels and group
// boxes get no brush: they draw only their text, over the window's background.
HBRUSH ControlColours(UINT message, HDC dc, HWND control);
// Colours the parts that do not ask (status bars) and repaints `window` entirely.
void ApplySkin(HWND window);

}  // namespace tv::app
