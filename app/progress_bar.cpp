/*
 * A self-drawn progress bar: SetValue clamps the value to 0..range and asks for a repaint only
 * when it changes, and OnPaint draws the bordered window-coloured slot, then a highlight strip
 * FilledWidth pixels wide inside the one-pixel border.
 */
#include "app/progress_bar.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

namespace tv::app {

ProgressBar::ProgressBar(wxWindow* parent, const wxPoint& place, const wxSize& size, int range)
    : wxWindow(parent, wxID_ANY, place, size, wxBORDER_NONE), range_(std::max(1, range)) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &ProgressBar::OnPaint, this);
}

void ProgressBar::SetValue(int value) {
  value = std::clamp(value, 0, range_);
  if (value == value_) return;
  value_ = value;
  Refresh();
}

int ProgressBar::FilledWidth() const {
  const int inner = std::max(0, GetClientSize().x - 2);
  // The value is widened to 64 bits before multiplying; a 202-pixel bar at 25 of 100 has inner
  // width 200 and fills 50.
  return static_cast<int>(static_cast<long long>(inner) * value_ / range_);
}

void ProgressBar::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
  dc.DrawRectangle(0, 0, size.x, size.y);
  if (const int filled = FilledWidth(); filled > 0) {
    const wxColour fill = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    dc.SetPen(wxPen(fill));
    dc.SetBrush(wxBrush(fill));
    dc.DrawRectangle(1, 1, filled, std::max(0, size.y - 2));
  }
}

}  // namespace tv::app
