/*
 * Tests how a later start of the program hands over to the running one. Two tests drive
 * run_startup with a replaced claim_instance step, so that the test chooses the outcome of the
 * claim, and then look at the exit status together with standard error or the RecordingPlatform's
 * operations. Another runs a Host directly to see which window bring_to_front picks, and the last
 * gives settle_instance_claim a scripted attempt function and a short time limit.
 */
#include "instance_handover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "host.h"
#include "support/startup_steps.h"

namespace corvanel {
namespace {

using Outcome = system::InstanceClaim::Outcome;
using Clock = std::chrono::steady_clock;

// A lock whose one request comes from a thread of its own, as the system's
// do, as soon as it is served.
class RequestingLock : public system::InstanceLock {
 public:
  explicit RequestingLock(std::function<void()> on_answer) : on_answer_(std::move(on_answer)) {}
  // Destroying a std::thread that is still joinable ends the process, so the request is waited for
  // here; a lock that was never served has nothing to join.
  ~RequestingLock() override {
    if (requester_.joinable()) requester_.join();
  }
  // The callback is moved into the thread because the parameter is gone once serve returns. Serve
  // a lock at most once: assigning over a joinable thread calls std::terminate.
  void serve(std::function<void(Answer)> on_request) override {
    requester_ = std::thread([this, on_request = std::move(on_request)] { on_request(on_answer_); });
  }

 private:
  std::function<void()> on_answer_;
  std::thread requester_;
};

Result<system::InstanceClaim> claim_of(Outcome outcome) { return system::InstanceClaim{outcome, nullptr}; }

TEST(InstanceHandover, ALaterStartEndsWithoutMakingAPlatform) {
  struct Case {
    const char* name;
    Result<system::InstanceClaim> claim;
    int status;
    std::string report;  // empty: nothing on standard error
  };
  const std::string unanswered = std::string(handover_unanswered_text);
  const Case cases[] = {
      {"the running program answered", claim_of(Outcome::answered), 0, ""},
      {"the running program is silent", claim_of(Outcome::silent), 101, unanswered},
      {"the running program closed unanswered", claim_of(Outcome::closed), 101, unanswered},
      {"the lock cannot be asked", Result<system::InstanceClaim>(make_error("Permission denied")), 101,
       std::string(instance_check_failed_text) + "Permission denied"},
  };
  for (const auto& c : cases) {
    // Stays null unless the make_platform step runs, which is how the test sees that the start
    // went no further than the claim.
    window::RecordingPlatform* platform = nullptr;
    auto steps = test_support::working_steps(platform);
    std::string identifier;
    steps.claim_instance = [&](std::string_view asked) {
      identifier = std::string(asked);
      // c is const, so its claim cannot be moved out; a new one is made with the same outcome or
      // error.
      return c.claim.ok() ? claim_of(c.claim->outcome) : Result<system::InstanceClaim>(c.claim.error());
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_startup(steps), c.status) << c.name;
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(platform, nullptr) << c.name << ": no window, no engine, no profile";
    EXPECT_EQ(identifier, "com.corvanel.app") << c.name;
    if (c.report.empty()) {
      EXPECT_EQ(errors, "") << c.name;
    } else {
      // What stands between the file name and the line break is left open, so moving code within
      // that source file does not break the test.
      EXPECT_TRUE(errors.starts_with("thread 'main' stopped with a fatal error at src/instance_handover.cpp:"))
          << c.name << ": " << errors;
      EXPECT_TRUE(errors.ends_with(":\n" + c.report + "\n")) << c.name << ": " << errors;
    }
  }
}

TEST(InstanceHandover, TheFirstStartBringsItsMainWindowToTheFrontOnTheLoopThreadThenAnswers) {
  window::RecordingPlatform* platform = nullptr;
  auto steps = test_support::working_steps(platform);
  // Copied out before the step is replaced, since the new step calls it; calling
  // steps.make_platform from inside would recurse without end.
  const auto make_recording = steps.make_platform;
  steps.make_platform = [&] {
    auto made = make_recording();
    platform->keep_running_until_exit(true);
    return made;
  };
  std::atomic<bool> answered = false;
  std::vector<std::string> operations_when_answered;
  steps.claim_instance = [&](std::string_view) {
    system::InstanceClaim claim;
    claim.lock = std::make_unique<RequestingLock>([&] {
      // The operations are copied before exit(0), so that nothing recorded during the shutdown can
      // pass for work done before the answer.
      operations_when_answered = platform->operations();
      answered = true;
      platform->exit(0);
    });
    return Result<system::InstanceClaim>(std::move(claim));
  };
  EXPECT_EQ(run_startup(steps), 0);
  ASSERT_TRUE(answered);
  const auto created = std::find(operations_when_answered.begin(), operations_when_answered.end(), "create_window main");
  const auto shown = std::find(operations_when_answered.begin(), operations_when_answered.end(), "show_and_focus main");
  ASSERT_NE(shown, operations_when_answered.end()) << "answered before the window was shown";
  // If the window was never created, created is the end iterator and lies past shown, so this
  // check fails as well.
  EXPECT_LT(created, shown);
}

TEST(InstanceHandover, TheMainWindowIsTheFirstConfiguredOneStillOpen) {
  struct Case {
    const char* name;
    std::vector<std::string> closed;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"all open", {}, {"show_and_focus first"}},
      {"the first closed", {"first"}, {"show_and_focus second"}},
      {"none open", {"first", "second"}, {}},
  };
  for (const auto& c : cases) {
    window::RecordingPlatform platform;
    auto context = std::move(*build_builtin_context());
    context.config.windows.clear();
    for (const char* label : {"first", "second"}) {
      WindowConfig config;
      config.label = label;
      config.create = true;
      context.config.windows.push_back(config);
    }
    Host host(std::move(*HostBuilder::create([] { return Result<std::string>(std::string(20, 'k')); })),
              std::move(context), platform);
    bool done = false;
    // Posted before run, so that it is carried out once the loop is going. The closes come first
    // in the same task, ahead of the request to bring a window forward.
    platform.post([&] {
      for (const auto& label : c.closed) platform.request_close(label);
      host.bring_to_front([&] { done = true; });
    });
    ASSERT_TRUE(host.run().ok());
    EXPECT_TRUE(done) << c.name << ": the start that asked is answered anyway";
    std::vector<std::string> shown;
    for (const auto& line : platform.operations()) {
      if (line.starts_with("show_and_focus ")) shown.push_back(line);
    }
    // Comparing the whole filtered list also catches one window too many: with both open, second
    // must not appear.
    EXPECT_EQ(shown, c.shown) << c.name;
  }
}

TEST(InstanceHandover, AnEndingProgramIsWaitedForUntilTheTimeIsUp) {
  struct Case {
    const char* name;
    std::vector<Outcome> attempts;  // the last one repeats
    Outcome settled;
    // 0 leaves the count unchecked, as the number of tries before the time is up depends on
    // timing.
    std::size_t tries;
  };
  const Case cases[] = {
      {"settled at once", {Outcome::answered}, Outcome::answered, 1},
      {"the ending program lets go", {Outcome::closed, Outcome::closed, Outcome::first}, Outcome::first, 3},
      {"it keeps closing", {Outcome::closed}, Outcome::silent, 0},
  };
  for (const auto& c : cases) {
    std::size_t tries = 0;
    const auto started = Clock::now();
    auto claim = settle_instance_claim(
        [&](Clock::time_point) {
          // With closed, closed, first, the calls at tries 0, 1 and 2 get these in turn, and index
          // 2 is used from then on.
          const auto outcome = c.attempts[std::min(tries, c.attempts.size() - 1)];
          ++tries;
          return claim_of(outcome);
        },
        std::chrono::milliseconds(600));
    ASSERT_TRUE(claim.ok()) << c.name;
    EXPECT_EQ(claim->outcome, c.settled) << c.name;
    if (c.tries > 0) {
      EXPECT_EQ(tries, c.tries) << c.name;
    }
    if (c.settled == Outcome::silent) {
      // The limit given is 600 ms: giving up may come 100 ms early, and the wide upper bound
      // leaves room for a slow machine.
      EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(500)) << c.name;
      EXPECT_LT(Clock::now() - started, std::chrono::seconds(2)) << c.name;
    }
  }
}

}  // namespace
}  // namespace corvanel
