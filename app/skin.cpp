// A theme is the shared colours of theme_colours.h as wx colours.
#include "app/skin.h"

#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <array>

#include "app/theme_colours.h"

namespace tv::app {
namespace {

wxColour Wx(Rgb rgb) { return wxColour(rgb.red, rgb.green, rgb.blue); }

std::array<Theme, kThemeCount> MakeThemes() {
  std::array<Theme, kThemeCount> themes;
  for (int i = 0; i < kThemeCount; ++i) {
    // Theme numbers start at 1, so slot i holds theme i + 1.
    const ThemeColours& c = *ThemeColoursOf(i + 1);
    themes[i] =
        Theme{Wx(c.background), Wx(c.text), Wx(c.button), Wx(c.buttonText), Wx(c.field), Wx(c.bar)};
  }
  return themes;
}

// This stays null until AttachSkin succeeds, and ApplySkin does nothing before that.
const Theme* attached = nullptr;

void Paint(wxWindow* window, const Theme& theme) {
  // Buttons are checked first; text fields and owner-drawn combo boxes share the field colour,
  // status bars take the bar colour, and everything else takes the background.
  if (dynamic_cast<wxButton*>(window)) {
    // The text colour stays the toolkit's so that a disabled button still looks greyed.
    window->SetBackgroundColour(theme.button);
  } else if (dynamic_cast<wxTextCtrl*>(window) || dynamic_cast<wxOwnerDrawnComboBox*>(window)) {
    window->SetBackgroundColour(theme.field);
    window->SetForegroundColour(theme.text);
  } else if (dynamic_cast<wxStatusBar*>(window)) {
    window->SetBackgroundColour(theme.bar);
    window->SetForegroundColour(theme.text);
  } else {
    window->SetBackgroundColour(theme.background);
    window->SetForegroundColour(theme.text);
  }
  for (wxWindow* child : window->GetChildren())
    if (!child->IsTopLevel()) Paint(child, theme);
  window->Refresh();
}

}  // namespace

const Theme* BuiltInTheme(int number) {
  // The themes are built once, on the first call, and shared by every later call.
  static const std::array<Theme, kThemeCount> themes = MakeThemes();
  if (number < 1 || number > kThemeCount) return nullptr;
  return &themes[number - 1];
}

void AttachSkin(int number) {
  const Theme* theme = BuiltInTheme(number);
  if (!theme) return;
  attached = theme;
  // Only windows that exist now are painted; a window made later gets the skin by calling
  // ApplySkin itself.
  for (wxWindow* window : wxTopLevelWindows) Paint(window, *theme);
}

const Theme* AttachedTheme() { return attached; }

void ApplySkin(wxWindow* window) {
  if (attached && window) Paint(window, *attached);
}

}  // namespace tv::app
