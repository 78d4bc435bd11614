/*
 * Every control setter stores its value in controls_, keyed by window and control name, and
 * appends a log line; getters copy state out under the same recursive mutex. Message boxes and
 * folder prompts take scripted answers from queues filled by AnswerNext and ChooseNext. Timers are
 * only stored, and run when the test calls FireTimers, which also drains the UI work queue. Window
 * handles are small integers given out by name on first request.
 */
#include "tests/support/headless_ui.h"

namespace tv::test {

HeadlessUi::HeadlessUi() { ui::Install(this, this); }
HeadlessUi::~HeadlessUi() { ui::Install(nullptr); }

void HeadlessUi::AnswerNext(ui::Answer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

void HeadlessUi::ChooseNext(std::string folder) {
  std::lock_guard lock(mutex_);
  folders_.push_back(std::move(folder));
}

// An unknown control yields a default ControlState (visible, enabled, empty) without being
// inserted, unlike GetText.
ControlState HeadlessUi::Control(const std::string& window, const std::string& control) const {
  std::lock_guard lock(mutex_);
  auto it = controls_.find({window, control});
  return it == controls_.end() ? ControlState{} : it->second;
}

// The window itself is the entry with an empty control name, so a window never touched counts as
// visible.
bool HeadlessUi::WindowVisible(const std::string& window) const {
  return Control(window, {}).visible;
}

std::vector<MessageRecord> HeadlessUi::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<std::string> HeadlessUi::openedPages() const {
  std::lock_guard lock(mutex_);
  return pages_;
}

std::vector<std::string> HeadlessUi::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void HeadlessUi::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

// Every caller already holds mutex_; Log takes no lock of its own.
void HeadlessUi::Log(std::string line) { log_.push_back(std::move(line)); }

void HeadlessUi::FireTimers() {
  // Callbacks are copied out and run after the lock is released, so a tick may start or kill
  // timers without disturbing the iteration over timers_.
  std::vector<std::function<void()>> ticks;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, tick] : timers_) ticks.push_back(tick);
  }
  for (auto& tick : ticks) tick();
  // Queued work runs after the ticks, so work a tick queues is run in the same call.
  PumpMessages();
}

bool HeadlessUi::TimerRunning(ui::WindowHandle window, int id) const {
  std::lock_guard lock(mutex_);
  return timers_.count({window, id}) != 0;
}

void HeadlessUi::SetCaption(const std::string& window, const std::string& control,
                            const std::string& text) {
  std::lock_guard lock(mutex_);
  controls_[{window, control}].caption = text;
  Log("SetCaption " + window + " " + control + " " + text);
}

void HeadlessUi::SetPicture(const std::string& window, const std::string& control,
                            std::string_view jpeg) {
  std::lock_guard lock(mutex_);
  controls_[{window, control}].picture = std::string(jpeg);
  Log("SetPicture " + window + " " + control + " " + std::to_string(jpeg.size()));
}

void HeadlessUi::SetVisible(const std::string& window, const std::string& control, bool visible) {
  std::lock_guard lock(mutex_);
  controls_[{window, control}].visible = visible;
  Log("SetVisible " + window + " " + control + " " + (visible ? "1" : "0"));
}

void HeadlessUi::SetDisabled(const std::string& window, const std::string& control, bool disabled) {
  std::lock_guard lock(mutex_);
  controls_[{window, control}].disabled = disabled;
  Log("SetDisabled " + window + " " + control + " " + (disabled ? "1" : "0"));
}

void HeadlessUi::SetText(const std::string& window, const std::string& control,
                         const std::string& text) {
  std::lock_guard lock(mutex_);
  controls_[{window, control}].text = text;
  Log("SetText " + window + " " + control + " " + text);
}

std::string HeadlessUi::GetText(const std::string& window, const std::string& control) {
  std::lock_guard lock(mutex_);
  // operator[] inserts a default entry for an unknown control, which a later Control call then
  // finds.
  return controls_[{window, control}].text;
}

void HeadlessUi::SetPosition(const std::string& window, const std::string& control, int position) {
  std::lock_guard lock(mutex_);
  controls_[{window, control}].position = position;
  Log("SetPosition " + window + " " + control + " " + std::to_string(position));
}

void HeadlessUi::SetPaneText(const std::string& window, const std::string& control, int pane,
                             const std::string& text) {
  std::lock_guard lock(mutex_);
  controls_[{window, control}].panes[pane] = text;
  Log("SetPaneText " + window + " " + control + " " + std::to_string(pane) + " " + text);
}

ui::WindowHandle HeadlessUi::GetWindowHandle(const std::string& window) {
  std::lock_guard lock(mutex_);
  // try_emplace keeps an existing handle; a new name gets size()+1, so the first window is 1 and
  // no handle is ever 0, the value FindOwnWindow gives for none.
  auto [it, added] = handles_.try_emplace(window, handles_.size() + 1);
  return it->second;
}

ui::Answer HeadlessUi::MessageBox(const std::string& text, const std::string& title,
                                  ui::Buttons buttons, ui::WindowHandle) {
  std::lock_guard lock(mutex_);
  // Without a scripted answer, Yes/No and Yes/No/Cancel boxes get Yes and every other kind gets
  // Ok.
  ui::Answer answer = (buttons == ui::Buttons::YesNo || buttons == ui::Buttons::YesNoCancel)
                          ? ui::Answer::Yes
                          : ui::Answer::Ok;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  messages_.push_back({text, title, buttons, answer});
  Log("MessageBox " + title + " " + text);
  return answer;
}

std::string HeadlessUi::ChooseFolder(const std::string& prompt) {
  std::lock_guard lock(mutex_);
  Log("ChooseFolder " + prompt);
  // With no scripted folder the prompt is still logged and an empty string comes back.
  if (folders_.empty()) return {};
  std::string folder = folders_.front();
  folders_.pop_front();
  return folder;
}

void HeadlessUi::OpenWebPage(const std::string& url) {
  std::lock_guard lock(mutex_);
  pages_.push_back(url);
  Log("OpenWebPage " + url);
}

ui::WindowHandle HeadlessUi::FindOwnWindow() {
  std::lock_guard lock(mutex_);
  // Handles are walked in window-name order, not creation order; the first window not explicitly
  // hidden wins, and 0 comes back when all are hidden or none exist.
  for (auto& [name, handle] : handles_) {
    auto it = controls_.find({name, {}});
    if (it == controls_.end() || it->second.visible) return handle;
  }
  return 0;
}

// The period is ignored: a stored timer fires only when FireTimers runs, and starting one again
// with the same window and id replaces its callback.
bool HeadlessUi::StartTimer(ui::WindowHandle window, int id, int, std::function<void()> tick) {
  std::lock_guard lock(mutex_);
  timers_[{window, id}] = std::move(tick);
  return true;
}

bool HeadlessUi::KillTimer(ui::WindowHandle window, int id) {
  std::lock_guard lock(mutex_);
  return timers_.erase({window, id}) != 0;
}

// Work posted by RunOnUiThread runs only when this or FireTimers is called.
void HeadlessUi::PumpMessages() { queued_.RunAll(); }

void HeadlessUi::RunOnUiThread(std::function<void()> fn) { queued_.Push(std::move(fn)); }

}  // namespace tv::test
