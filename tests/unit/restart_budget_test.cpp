/*
 * Feeds RestartBudget lists of attempt times and compares its yes-or-no answers; the times are
 * passed in, so nothing has to sleep.
 */
#include "restart_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvanel {
namespace {

using namespace std::chrono_literals;

TEST(RestartBudget, AllowsTheLimitWithinThePeriodAndAgainOnceTheOldestIsOldEnough) {
  struct Case {
    const char* name;
    std::vector<std::chrono::seconds> attempts;  // from the start
    std::string allowed;                         // one letter an attempt: y or n
  };
  // In the fourth case 0, 10 and 20 fill the budget of 3 in 60 s: 59 is refused, 60 passes because
  // 0 is a full 60 s old, 61 and 69 are refused, and 70 passes as 10 leaves.
  const Case cases[] = {
      {"three at once", {0s, 0s, 0s}, "yyy"},
      {"the fourth at once", {0s, 1s, 2s, 3s}, "yyyn"},
      {"refusals are not counted", {0s, 1s, 2s, 3s, 4s, 59s, 60s}, "yyynnny"},
      {"the oldest leaves after a full period", {0s, 10s, 20s, 59s, 60s, 61s, 69s, 70s}, "yyynynny"},
      {"spread out, never refused", {0s, 30s, 60s, 90s, 120s, 150s}, "yyyyyy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestartBudget budget(3, 60s);
    const auto start = RestartBudget::Clock::time_point{} + 1000s;
    std::string allowed;
    for (auto at : c.attempts) allowed += budget.take(start + at) ? 'y' : 'n';
    EXPECT_EQ(allowed, c.allowed);
  }
}

}  // namespace
}  // namespace corvanel
