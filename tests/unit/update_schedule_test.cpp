// The checks' thread: when a check runs, and that closing never waits long
// for one under way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "update/update_schedule.h"

namespace corvanel::update {
namespace {

using std::chrono::milliseconds;

// What a check tells the test, shared with a check that may outlive it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int checks = 0;
  bool open = true;

  void check() {
    std::unique_lock lock(mutex);
    ++checks;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  bool wait_for_checks(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return checks >= count; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(UpdateSchedule, ChecksAfterTheFirstWaitThenEveryPeriod) {
  auto gate = std::make_shared<Gate>();
  UpdateSchedule schedule(milliseconds(20), milliseconds(20), [gate] { gate->check(); });
  EXPECT_TRUE(gate->wait_for_checks(3));
  EXPECT_TRUE(schedule.stop(milliseconds(1000)));
  const int checks = gate->checks;
  std::this_thread::sleep_for(milliseconds(60));
  EXPECT_EQ(gate->checks, checks) << "none after the stop";
}

TEST(UpdateSchedule, StoppedBeforeItsFirstWaitEndsItNeverChecks) {
  auto gate = std::make_shared<Gate>();
  UpdateSchedule schedule(std::chrono::hours(1), std::chrono::hours(1), [gate] { gate->check(); });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(schedule.stop(milliseconds(1000)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(gate->checks, 0);
}

// A check that does not end within the grace is left running, with what it
// holds; it ends later on its own.
TEST(UpdateSchedule, ACheckUnderWayIsGivenItsGraceAndNoMore) {
  auto gate = std::make_shared<Gate>();
  gate->open = false;
  UpdateSchedule schedule(milliseconds(0), std::chrono::hours(1), [gate] { gate->check(); });
  ASSERT_TRUE(gate->wait_for_checks(1));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(schedule.stop(milliseconds(50)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  gate->release();
}

}  // namespace
}  // namespace corvanel::update
