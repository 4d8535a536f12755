// How often something that keeps failing is started again by itself: at most
// a number of times within a period, counted over the period just before
// each attempt, so that a burst of failures stops the automatic attempts and
// they come back once the burst is old enough.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace corvanel {

class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  RestartBudget(std::size_t limit, Clock::duration period) : limit_(limit), period_(period) {}

  // Takes one attempt at `now` and answers true, unless `limit` attempts
  // were taken within the period before it; a refused attempt is not
  // counted. Times are expected not to go backwards.
  bool take(Clock::time_point now);

 private:
  std::size_t limit_;
  Clock::duration period_;
  std::deque<Clock::time_point> taken_;
};

}  // namespace corvanel
