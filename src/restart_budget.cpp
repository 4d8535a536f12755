/*
 * Keeps the granted attempts' times oldest first, so dropping expired ones from the front leaves
 * exactly those that count against the limit.
 */
#include "restart_budget.h"

namespace corvanel {

// With a limit of 2 and a period of 10 seconds, attempts at 0 and 4 are granted, 9 is refused, and
// 10 is granted because the one at 0 has just expired.
bool RestartBudget::take(Clock::time_point now) {
  while (!taken_.empty() && now - taken_.front() >= period_) taken_.pop_front();
  if (taken_.size() >= limit_) return false;
  taken_.push_back(now);
  return true;
}

}  // namespace corvanel
