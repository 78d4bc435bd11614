// The edit field follows the tree's selection; what it holds when OK is pressed is the
// answer, so a typed path wins over the tree.
#include "app/folder_dialog.h"

#include <wx/button.h>
#include <wx/dirctrl.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/skin.h"
#include "app/wx_ui.h"

namespace tv::app {

FolderDialog::FolderDialog(wxWindow* parent, const wxString& prompt, const wxString& start)
    : wxDialog(parent, wxID_ANY, ToWx("浏览文件夹"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER) {
  // An existing folder is the start, otherwise the home folder; the tree and the edit field both
  // begin at this same path.
  wxString first = wxDirExists(start) ? start : wxFileName::GetHomeDir();
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* label = new wxStaticText(this, wxID_ANY, wxEmptyString);
  // SetLabelText shows the prompt as given, so an ampersand in it appears as written and does not
  // become a mnemonic.
  label->SetLabelText(prompt);
  column->Add(label, 0, wxALL, 10);
  tree_ = new wxGenericDirCtrl(this, wxID_ANY, first, wxDefaultPosition, wxSize(320, 260),
                               wxDIRCTRL_DIR_ONLY);
  column->Add(tree_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, ToWx("文件夹：")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
           6);
  path_ =
      new wxTextCtrl(this, wxID_ANY, first, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
  row->Add(path_, 1, wxEXPAND);
  column->Add(row, 0, wxEXPAND | wxALL, 10);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, ToWx("确定"));
  buttons->Add(ok, 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_CANCEL, ToWx("取消")));
  column->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(column);
  ok->SetDefault();

  // ChangeValue sends no text event; a new selection in the tree overwrites whatever was typed,
  // and a later edit wins again.
  tree_->Bind(wxEVT_DIRCTRL_SELECTIONCHANGED,
              [this](wxTreeEvent&) { path_->ChangeValue(tree_->GetPath()); });
  // Enter in the field is reported only because of wxTE_PROCESS_ENTER, and it closes the dialog as
  // OK with the field's text.
  path_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndModal(wxID_OK); });
  // The skin goes on after every child exists, since painting walks the children present at that
  // moment.
  ApplySkin(this);
  CentreOnParent();
  path_->SetFocus();
  // The first keystroke replaces the selected text, so typing a path starts fresh.
  path_->SelectAll();
}

wxString FolderDialog::Choose() {
  if (ShowModal() != wxID_OK) return wxEmptyString;
  // Whitespace is trimmed from the right, then from the left; Path returns the field untrimmed.
  return path_->GetValue().Trim().Trim(false);
}

wxString FolderDialog::Path() const { return path_->GetValue(); }

void FolderDialog::Enter(const wxString& path) {
  path_->ChangeValue(path);
  // The event is sent straight to the OK button's handlers, so the dialog's own OK handling ends
  // the modal loop as a real click would.
  wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
  click.SetEventObject(FindWindow(wxID_OK));
  FindWindow(wxID_OK)->ProcessWindowEvent(click);
}

void FolderDialog::Dismiss() {
  wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
  click.SetEventObject(FindWindow(wxID_CANCEL));
  FindWindow(wxID_CANCEL)->ProcessWindowEvent(click);
}

}  // namespace tv::app
