// A small pool of worker threads for commands that must not hold up the loop
// thread. A task answers through its responder, which may be used from any
// thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corvanel::system {

class TaskPool {
 public:
  // Workers start with the first task, up to this many.
  explicit TaskPool(std::size_t max_threads = default_thread_count());
  // Runs the tasks already queued, then joins the workers.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Runs the task on a worker, in submission order across the pool. A task
  // that throws is stopped there; the pool goes on.
  void spawn(std::function<void()> task);

  static std::size_t default_thread_count();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  std::size_t max_threads_;
  bool stopping_ = false;
};

}  // namespace corvanel::system
