// Makes wx windows of the toolkit-free window layouts and registers them with the wx UI.
#pragma once

#include <wx/string.h>

#include "layouts/window_layouts.h"

class wxFrame;
class wxStaticText;

namespace tv::app {

class WxUi;

// Sets a label's caption, stepping its font down a little when the caption would not fit
// the label's fixed width at the windows' size (some captions are a few pixels too wide).
void SetLabelCaption(wxStaticText* label, const wxString& caption);

// Creates the window and its controls, registers both with `ui` and applies the skin.
// The window is shown when its layout says so.
wxFrame* BuildWindow(const WindowLayout& layout, WxUi& ui);

}  // namespace tv::app
