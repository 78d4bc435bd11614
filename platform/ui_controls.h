// The control operations of the front end in use, by window name and control name. Every
// operation does nothing (or answers empty) by default, so a front end without windows
// need not implement any. Texts are GBK.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui.h"

namespace tv::ui {

// An empty `control` names the window itself where the operation applies to windows
// (SetVisible). An operation on an unknown window or control, or on a control of a kind
// it does not apply to, does nothing.
class Controls {
 public:
  virtual ~Controls() = default;

  // A button's or label's caption.
  virtual void SetCaption(const std::string& window, const std::string& control,
                          const std::string& text);
  // A picture box's image, as JPEG bytes.
  virtual void SetPicture(const std::string& window, const std::string& control,
                          std::string_view jpeg);
  virtual void SetVisible(const std::string& window, const std::string& control, bool visible);
  virtual void SetDisabled(const std::string& window, const std::string& control, bool disabled);
  // An edit box's content, or the combo box item of that text selected.
  virtual void SetText(const std::string& window, const std::string& control,
                       const std::string& text);
  // An edit box's content or a combo box's selected item; empty when there is none.
  virtual std::string GetText(const std::string& window, const std::string& control);
  // A progress bar's position, 0 to 100.
  virtual void SetPosition(const std::string& window, const std::string& control, int position);
  // A status bar pane's text; a pane the bar lacks is left alone.
  virtual void SetPaneText(const std::string& window, const std::string& control, int pane,
                           const std::string& text);
  // Draws the control as it now is without waiting for the event loop, for work that
  // keeps the UI thread busy; on the UI thread only, elsewhere it does nothing.
  virtual void PaintNow(const std::string& window, const std::string& control);
  // The window's handle for timers and message-box owners; 0 for an unknown window.
  virtual WindowHandle GetWindowHandle(const std::string& window);
};

// The controls in use (see Install); never absent.
Controls& TheControls();

}  // namespace tv::ui
