/*
 * Forwards the owner lookup, message box and pumping wait to the UI host and thread helpers; an
 * empty title gets the default, and answers count from zero.
 */
#include "platform/host_services.h"

#include "platform/threads.h"

namespace tv {

ui::WindowHandle FindOwnWindow() { return ui::TheHost().FindOwnWindow(); }

int ShowEngineMessage(const std::string& text, ui::Buttons buttons, const std::string& title,
                      ui::WindowHandle owner) {
  const ui::Answer answer =
      ui::TheHost().MessageBox(text, title.empty() ? "友情提醒" : title, buttons, owner);
  return static_cast<int>(answer) - 1;
}

void PumpingWait(int ms) { threads::WaitPumping(ms); }

}  // namespace tv
