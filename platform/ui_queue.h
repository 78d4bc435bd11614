// Work queued for the UI thread by front ends that run their own loop (the console, the
// headless test UI): pushed from any thread, run in order on the UI thread.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace tv::ui {

class WorkQueue {
 public:
  // Safe from any thread.
  void Push(std::function<void()> fn);
  // Runs the queued work in order, work queued meanwhile included, until none is left.
  // The queue is not locked while a piece of work runs, so work may queue more.
  void RunAll();
  bool Empty() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queued_;
};

}  // namespace tv::ui
