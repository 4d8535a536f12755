// A way back to the loop thread that outlives the platform: responders that a
// handler keeps on another thread post through it, and posting after the
// platform has gone is a quiet no-op.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "window/engine/event_loop.h"

namespace corvanel::window::engine {

class LoopHandle {
 public:
  explicit LoopHandle(EventLoop* loop) : loop_(loop) {}
  bool post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (loop_ == nullptr) return false;
    loop_->post(std::move(task));
    return true;
  }
  // Runs the task at once when called on the loop thread, else posts it.
  bool run_or_post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      if (loop_ == nullptr) return false;
      if (!loop_->on_loop_thread()) {
        loop_->post(std::move(task));
        return true;
      }
    }
    task();
    return true;
  }
  void detach() {
    std::lock_guard lock(mutex_);
    loop_ = nullptr;
  }

 private:
  std::mutex mutex_;
  EventLoop* loop_;
};

}  // namespace corvanel::window::engine
