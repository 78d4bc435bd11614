// Both windows use the same small CJK font so that the captions fit the fixed sizes.
// Children of a group box are created as the box's siblings, placed at the box's
// position plus their own: the platform's group boxes cannot hold positioned children.
#include "app/window_builder.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/odcombo.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <map>

#include "app/picture_box.h"
#include "app/progress_bar.h"
#include "app/skin.h"
#include "app/wx_ui.h"

namespace tv::app {
namespace {

using K = ControlKind;

// A CJK face from the install list; fontconfig substitutes when it is missing.
constexpr double kFontPoints = 8;
wxFont UiFont(double points) { return wxFont(wxFontInfo(points).FaceName("WenQuanYi Micro Hei")); }

// The toolkit's status bar on GTK draws every new pane text at once, two round trips to
// the display each: an archive reporting thousands of files a second spent much of its
// time there. The event loop draws the text, or PaintNow while the UI thread is busy.
class StatusBar final : public wxStatusBar {
 public:
  using wxStatusBar::wxStatusBar;

#ifdef __WXGTK__
 protected:
  void DoUpdateStatusText(int pane) override {
    wxRect rect;
    if (GetFieldRect(pane, rect)) Refresh(true, &rect);
  }
#endif
};

wxWindow* MakeControl(wxWindow* parent, const ControlLayout& c, wxPoint place) {
  wxSize size(c.width, c.height);
  switch (c.kind) {
    case K::Button:
      return new wxButton(parent, wxID_ANY, ToWx(c.text), place, size);
    case K::Label:
    case K::TransparentLabel: {
      auto* label = new wxStaticText;
      // A transparent label shows the window behind it; the style must precede creation.
      if (c.kind == K::TransparentLabel) label->SetBackgroundStyle(wxBG_STYLE_TRANSPARENT);
      label->Create(parent, wxID_ANY, wxEmptyString, place, size, wxST_NO_AUTORESIZE);
      SetLabelCaption(label, ToWx(c.text));
      return label;
    }
    case K::GroupBox:
      return new wxStaticBox(parent, wxID_ANY, ToWx(c.text), place, size);
    case K::EditBox:
      return new wxTextCtrl(parent, wxID_ANY, ToWx(c.text), place, size);
    case K::ComboBox: {
      wxArrayString items;
      for (const auto& item : c.items) items.Add(ToWx(item));
      // Drawn by the program: the toolkit's own list is taller than the layout's slot and
      // cuts the text, and it reports a choice only when the selection changes.
      return new wxOwnerDrawnComboBox(parent, wxID_ANY, wxEmptyString, place, size, items,
                                      wxCB_READONLY);
    }
    case K::PictureBox:
      return new PictureBox(parent, place, size);
    case K::ProgressBar:
      return new ProgressBar(parent, place, size);
    case K::StatusBar: {
      auto* bar = new StatusBar(parent, wxID_ANY, wxSTB_SHOW_TIPS | wxFULL_REPAINT_ON_RESIZE);
      bar->SetFont(UiFont(7.5));  // the fixed pane texts just fit their panes at this size
      bar->SetSize(wxRect(place, size));
      std::vector<int> widths;
      for (const auto& pane : c.panes) widths.push_back(pane.width);
      bar->SetFieldsCount(static_cast<int>(widths.size()), widths.data());
      for (size_t i = 0; i < c.panes.size(); ++i)
        bar->SetStatusText(ToWx(c.panes[i].text), static_cast<int>(i));
      return bar;
    }
    case K::ArchiveControl:
      return nullptr;
  }
  return nullptr;
}

// The frame's client area holds every control; the outer size is the layout's, grown
// where the window manager's frame would otherwise cut controls off.
void FitFrame(wxFrame* frame, const WindowLayout& layout, wxSize extent) {
  frame->SetSize(layout.x, layout.y, layout.width, layout.height);
  wxSize client = frame->GetClientSize();
  if (client.x < extent.x || client.y < extent.y)
    frame->SetClientSize(std::max(client.x, extent.x), std::max(client.y, extent.y));
}

}  // namespace

void SetLabelCaption(wxStaticText* label, const wxString& caption) {
  for (double points : {kFontPoints, kFontPoints - 0.5, kFontPoints - 1}) {
    wxFont font = UiFont(points);
    int width = 0, height = 0;
    label->GetTextExtent(caption, &width, &height, nullptr, nullptr, &font);
    if (width <= label->GetSize().x || points == kFontPoints - 1) {
      label->SetFont(font);
      break;
    }
  }
  label->SetLabelText(caption);
}

wxFrame* BuildWindow(const WindowLayout& layout, WxUi& ui) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, ToWx(layout.title), wxPoint(layout.x, layout.y),
                            wxSize(layout.width, layout.height),
                            wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX));
  frame->SetName(ToWx(layout.name));
  frame->SetFont(UiFont(kFontPoints));
  auto* panel = new wxPanel(frame);
  ui.AddWindow(layout.name, frame);

  std::map<std::string, wxPoint> boxes;
  wxSize extent(0, 0);
  for (const auto& c : layout.controls) {
    wxPoint place(c.x, c.y);
    if (!c.container.empty()) place += boxes.at(c.container);
    if (c.kind == K::GroupBox) boxes[c.name] = place;
    wxWindow* widget = MakeControl(panel, c, place);
    if (!widget) continue;
    widget->SetName(ToWx(c.name));
    if (c.hidden) widget->Hide();
    ui.AddControl(layout.name, c.name, widget);
    extent.x = std::max(extent.x, place.x + c.width);
    extent.y = std::max(extent.y, place.y + c.height);
  }
  FitFrame(frame, layout, extent);
  ApplySkin(frame);
  if (layout.visibleWhenLoaded) ui.SetVisible(layout.name, {}, true);
  return frame;
}

}  // namespace tv::app
