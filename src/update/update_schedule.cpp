#include "update/update_schedule.h"

namespace corvanel::update {

UpdateSchedule::UpdateSchedule(std::chrono::milliseconds first, std::chrono::milliseconds every,
                               std::function<void()> check)
    : state_(std::make_shared<State>()),
      thread_([state = state_, first, every, check = std::move(check)] { work(state, first, every, check); }) {}

UpdateSchedule::~UpdateSchedule() { stop(std::chrono::milliseconds(0)); }

void UpdateSchedule::work(const std::shared_ptr<State>& state, std::chrono::milliseconds first,
                          std::chrono::milliseconds every, const std::function<void()>& check) {
  std::unique_lock lock(state->mutex);
  auto next = std::chrono::steady_clock::now() + first;
  for (;;) {
    if (state->changed.wait_until(lock, next, [&] { return state->stopping; })) return;
    state->checking = true;
    lock.unlock();
    check();
    lock.lock();
    state->checking = false;
    state->changed.notify_all();
    next = std::chrono::steady_clock::now() + every;
  }
}

bool UpdateSchedule::stop(std::chrono::milliseconds grace) {
  if (!thread_.joinable()) return true;
  bool idle = false;
  {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->changed.notify_all();
    idle = state_->changed.wait_for(lock, grace, [&] { return !state_->checking; });
  }
  if (idle) {
    thread_.join();
  } else {
    thread_.detach();
  }
  return idle;
}

}  // namespace corvanel::update
