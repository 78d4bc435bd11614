// The progress bar: a bordered slot filled from the left in proportion to its value, drawn
// by the program so that it fills the whole slot of the layout and can be repainted at
// once while the UI thread is busy.
#pragma once

#include <wx/window.h>

namespace tv::app {

class ProgressBar : public wxWindow {
 public:
  ProgressBar(wxWindow* parent, const wxPoint& place, const wxSize& size, int range = 100);

  // Clamped to 0..range; schedules a repaint when the value changes.
  void SetValue(int value);
  int GetValue() const { return value_; }
  int GetRange() const { return range_; }
  // The width of the filled part for the current value and size.
  int FilledWidth() const;

 private:
  void OnPaint(wxPaintEvent& event);

  int range_;
  int value_ = 0;
};

}  // namespace tv::app
