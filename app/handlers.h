// Both windows' handlers wired to their controls, shared by the front ends: each reports
// clicks, list choices and close requests by window and control name.
#pragma once

#include <functional>
#include <string>

namespace tv::app {

class EventWiring {
 public:
  virtual ~EventWiring() = default;
  virtual void OnClick(const std::string& window, const std::string& control,
                       std::function<void()> handler) = 0;
  // Runs for every item chosen from the list, also the one it shows already.
  virtual void OnSelect(const std::string& window, const std::string& control,
                        std::function<void()> handler) = 0;
  // A close handler returns whether the window may close.
  virtual void OnClose(const std::string& window, std::function<bool()> handler) = 0;
};

// The map buttons, the action button, the chooser and the interface-pack list; a close
// request of the main window runs `onClose` and lets the window close.
void WireMainWindow(EventWiring& events, std::function<void()> onClose);
// The start button and the close request that only hides the window.
void WireDownloadWindow(EventWiring& events);

}  // namespace tv::app
