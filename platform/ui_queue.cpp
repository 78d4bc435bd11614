/*
 * A mutex-guarded first-in first-out queue of callbacks: any thread pushes, and RunAll drains it
 * one item at a time, releasing the lock before each item runs so the item can push more.
 */
#include "platform/ui_queue.h"

namespace tv::ui {

void WorkQueue::Push(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(fn));
}

void WorkQueue::RunAll() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (queued_.empty()) return;
      fn = std::move(queued_.front());
      queued_.pop_front();
    }
    fn();
  }
}

bool WorkQueue::Empty() const {
  std::lock_guard lock(mutex_);
  return queued_.empty();
}

}  // namespace tv::ui
