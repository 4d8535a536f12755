// The checks' own thread: the first a while after start-up, then one every
// period, until the program closes. A check is never waited for at length:
// one still under way when the schedule stops (a server that answers
// slowly) is given a moment, then left to end with the process, keeping
// alive what it uses.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace corvanel::update {

class UpdateSchedule {
 public:
  UpdateSchedule(std::chrono::milliseconds first, std::chrono::milliseconds every, std::function<void()> check);
  // Stops without grace.
  ~UpdateSchedule();
  UpdateSchedule(const UpdateSchedule&) = delete;
  UpdateSchedule& operator=(const UpdateSchedule&) = delete;

  // No check starts afterwards. True when none is under way any more within
  // the grace; false when one still is (it is left running).
  bool stop(std::chrono::milliseconds grace);

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    bool checking = false;
  };
  static void work(const std::shared_ptr<State>& state, std::chrono::milliseconds first,
                   std::chrono::milliseconds every, const std::function<void()>& check);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace corvanel::update
