// The two windows' fixed layouts as data any front end can build its windows from: every
// control's name (the name handlers pass to the UI controls), kind, container, place,
// size and initial text, a combo box's items and a status bar's panes. Places are in
// pixels from the window's client area, or from the group box named as a control's
// container (which precedes its children). Texts are GBK.
#pragma once

#include <string>
#include <vector>

namespace tv {

enum class ControlKind {
  Button,
  Label,
  TransparentLabel,
  GroupBox,
  EditBox,
  ComboBox,
  PictureBox,
  ProgressBar,
  StatusBar,
  ArchiveControl,  // no widget: the ZIP control is invisible at run time
};

struct Pane {
  int width;
  std::string text;
};

struct ControlLayout {
  std::string name;
  ControlKind kind;
  std::string container;  // a group box's name, or empty for the window
  int x, y, width, height;
  std::string text;                // caption or content at start
  std::vector<std::string> items;  // combo box list
  std::vector<Pane> panes;         // status bar panes
  bool hidden = false;
};

struct WindowLayout {
  std::string name;         // as handlers name the window
  std::string title;        // the title bar's text
  int x, y, width, height;  // outer place and size; the client area must hold every control
  bool visibleWhenLoaded;
  std::vector<ControlLayout> controls;
};

// The main window "MainWindow"; always the same instance.
const WindowLayout& MainWindowLayout();
// The download window "DownloadWindow", hidden when loaded; always the same instance.
const WindowLayout& DownloadWindowLayout();

}  // namespace tv
