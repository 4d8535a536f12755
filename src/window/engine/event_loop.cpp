/*
 * Runs posted tasks and periodic timers on one thread. The queue and the exit code are guarded by
 * a mutex, so other threads may post or request an exit, while the timers have no lock and belong
 * to the loop thread. Both run() and run_until() advance through run_one(), so a wait nested in a
 * task keeps serving the others.
 */
#include "window/engine/event_loop.h"

namespace corvanel::window::engine {

void EventLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void EventLoop::request_exit(int code) {
  {
    std::lock_guard lock(mutex_);
    if (!exit_code_) exit_code_ = code;
  }
  wake_.notify_all();
}

bool EventLoop::exit_requested() const {
  std::lock_guard lock(mutex_);
  return exit_code_.has_value();
}

int EventLoop::run() {
  owner_ = std::this_thread::get_id();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (exit_code_) return *exit_code_;
    }
    run_one(Clock::time_point::max());
  }
}

bool EventLoop::run_until(const std::function<bool()>& done, Clock::time_point deadline) {
  while (!done()) {
    // Asked once more, since the condition may have come true since the last test.
    if (exit_requested() || Clock::now() >= deadline) return done();
    run_one(deadline);
  }
  return true;
}

std::uint64_t EventLoop::add_timer(std::chrono::milliseconds period, Task task) {
  auto id = next_timer_++;
  timers_[id] = Timer{period, Clock::now() + period, std::make_shared<Task>(std::move(task))};
  return id;
}

void EventLoop::cancel_timer(std::uint64_t id) { timers_.erase(id); }

bool EventLoop::run_one(Clock::time_point deadline) {
  auto now = Clock::now();
  for (auto& [id, timer] : timers_) {
    if (timer.due <= now) {
      // Counted from now, so missed periods are not made up: with a period of 250, a timer due at
      // 1000 but run at 1600 is next due at 1850.
      timer.due = now + timer.period;
      auto task = timer.task;  // the timer may cancel itself
      (*task)();
      return true;
    }
  }
  auto wake_at = deadline;
  for (const auto& [id, timer] : timers_) wake_at = std::min(wake_at, timer.due);

  Task task;
  {
    std::unique_lock lock(mutex_);
    auto ready = [&] { return !tasks_.empty() || exit_code_.has_value(); };
    if (wake_at == Clock::time_point::max()) {
      wake_.wait(lock, ready);
    } else {
      wake_.wait_until(lock, wake_at, ready);
    }
    // Woken by a timer, the deadline or an exit request; the caller's loop decides what comes
    // next.
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  // Run without the lock, so the task can post or request an exit itself.
  task();
  return true;
}

}  // namespace corvanel::window::engine
