// Closing the main window ends the process without freeing anything: download workers
// may still be writing and calling back into the windows, and their partial and task
// files are left for a later run to resume.
#include "app/program.h"

#include <unistd.h>
#include <wx/frame.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

#include <clocale>
#include <cstdio>

#include "app/handlers.h"
#include "app/skin.h"
#include "app/startup.h"
#include "app/window_builder.h"
#include "app/wx_ui.h"
#include "download_ui/download_globals.h"
#include "state/windows.h"

namespace tv::app {
void UseUserLocale() {
  // Texts follow the user's locale, so that window titles reach the window manager in
  // its encoding too and the toolkit's own dialogs speak the user's language; numbers
  // in files and texts keep the C form.
  wxUILocale::UseDefault();
  std::setlocale(LC_NUMERIC, "C");
  if (!wxTranslations::Get()) {
    wxTranslations::Set(new wxTranslations);
    wxTranslations::Get()->AddStdCatalog();
  }
}

wxFrame* LoadDownloadWindow(WxUi& ui) {
  if (auto* existing = dynamic_cast<wxFrame*>(ui.Window(kDownloadWindow))) return existing;
  wxFrame* frame = BuildWindow(DownloadWindowLayout(), ui);
  WireDownloadWindow(ui);
  return frame;
}

wxFrame* LoadMainWindow(WxUi& ui, std::function<void()> onClose) {
  wxFrame* frame = BuildWindow(MainWindowLayout(), ui);
  WireMainWindow(ui, std::move(onClose));
  RunCreationSteps({[](int number) { AttachSkin(number); }, [&ui] { LoadDownloadWindow(ui); }});
  return frame;
}

void EndProgram() {
  std::fflush(nullptr);
  _exit(0);
}

TerravaneApp::TerravaneApp() = default;
TerravaneApp::~TerravaneApp() = default;

bool TerravaneApp::OnInit() {
  UseUserLocale();
  ui_ = std::make_unique<WxUi>();
  ui::Install(ui_.get(), ui_.get());
  CreateDownloadGlobals();
  LoadMainWindow(*ui_, [] { EndProgram(); });
  return true;
}

int TerravaneApp::OnExit() {
  Teardown();
  ui::Install(nullptr);
  return 0;
}

}  // namespace tv::app
