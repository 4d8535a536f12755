// The loop that the engine layer runs on whatever thread calls run(): posted
// tasks in order, timers, and nested waits that keep serving both (the way
// a window system's modal loop keeps dispatching while an operation is
// pending).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <atomic>
#include <thread>

namespace corvanel::window::engine {

class EventLoop {
 public:
  using Clock = std::chrono::steady_clock;
  using Task = std::function<void()>;

  // Any thread.
  void post(Task task);
  void request_exit(int code);
  bool exit_requested() const;
  // Whether the calling thread is the one running the loop.
  bool on_loop_thread() const { return std::this_thread::get_id() == owner_.load(); }

  // Runs tasks and timers until request_exit(); returns the code.
  int run();
  // Runs tasks and timers until done() holds, the deadline passes or exit is
  // requested; true when done() holds. Loop thread only.
  bool run_until(const std::function<bool()>& done, Clock::time_point deadline);

  // A repeating timer on the loop thread; returns its id.
  std::uint64_t add_timer(std::chrono::milliseconds period, Task task);
  void cancel_timer(std::uint64_t id);

 private:
  // Runs one task or due timer, waiting at most until the deadline. False
  // when nothing ran.
  bool run_one(Clock::time_point deadline);

  struct Timer {
    std::chrono::milliseconds period;
    Clock::time_point due;
    std::shared_ptr<Task> task;
  };

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  std::optional<int> exit_code_;
  std::map<std::uint64_t, Timer> timers_;  // loop thread only
  std::uint64_t next_timer_ = 1;
  std::atomic<std::thread::id> owner_{};
};

}  // namespace corvanel::window::engine
