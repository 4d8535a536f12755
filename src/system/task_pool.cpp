/*
 * Queues closures and runs them on threads created on demand. One mutex guards the queue, the idle
 * count and the stop flag, and wake_ tells waiting workers of new tasks or of shutdown.
 */
#include "system/task_pool.h"

#include <algorithm>

namespace corvanel::system {

TaskPool::TaskPool(std::size_t max_threads) : max_threads_(std::max<std::size_t>(1, max_threads)) {}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

std::size_t TaskPool::default_thread_count() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}

void TaskPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // A new worker starts only when none is waiting. It finds the task already queued, so it needs
    // no wake-up.
    if (idle_ == 0 && workers_.size() < max_threads_) {
      workers_.emplace_back([this] { work(); });
      return;
    }
  }
  wake_.notify_one();
}

void TaskPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (tasks_.empty()) return;  // stopping, and nothing left to run
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    // Unlocked while the task runs, so that other workers can proceed and the task may itself call
    // spawn.
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A failing task must not take the worker, or the process, with it.
    }
    lock.lock();
  }
}

}  // namespace corvanel::system
