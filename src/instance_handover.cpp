/*
 * Decides whether this start becomes the running program or hands over to the one already there.
 * claim_program_instance derives a key and lets settle_instance_claim repeat the system's claim
 * until it gets an outcome other than closed. status_of_later_start then turns the result into "go
 * on" or an exit status, and serve_handovers is for the start that got the lock.
 */
#include "instance_handover.h"

#include <thread>

#include "fatal_error.h"
#include "host.h"
#include "system/environment.h"
#include "window/user_data_folder.h"

namespace corvanel {
namespace {

using Clock = std::chrono::steady_clock;
using Outcome = system::InstanceClaim::Outcome;

// A program that is ending gives up its lock within moments.
constexpr auto ending_pause = std::chrono::milliseconds(100);

}  // namespace

// The deadline is fixed once and passed to each attempt, so retries share one time limit instead
// of starting it afresh.
Result<system::InstanceClaim> settle_instance_claim(const InstanceAttempt& attempt, Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    auto claim = attempt(deadline);
    if (!claim || claim->outcome != Outcome::closed) return claim;
    // Gives up when the pause would reach the deadline: with 5 seconds, a closed channel at 4.9
    // seconds or later becomes silent, with no lock.
    if (Clock::now() + ending_pause >= deadline) return system::InstanceClaim{Outcome::silent, nullptr};
    std::this_thread::sleep_for(ending_pause);
  }
}

Result<system::InstanceClaim> claim_program_instance(std::string_view identifier) {
  const auto environment = system::process_environment();
  std::optional<std::string> profile;
  // A failed folder lookup is not an error yet: the profile stays empty and instance_key decides
  // whether a key can still be made.
  if (auto folder = window::default_user_data_folder(identifier, environment)) profile = std::move(*folder);
  const auto key = system::instance_key(identifier, environment, profile);
  if (!key) return make_error("neither XDG_RUNTIME_DIR nor the profile folder is known");
  return settle_instance_claim([&](Clock::time_point deadline) { return system::claim_instance(*key, deadline); });
}

std::optional<int> status_of_later_start(const Result<system::InstanceClaim>& claim) {
  if (!claim) {
    report_fatal_error("main", std::string(instance_check_failed_text) + claim.error().message);
    return exit_status_failure;
  }
  switch (claim->outcome) {
    case Outcome::first:
      return std::nullopt;
    case Outcome::answered:
      return 0;
    case Outcome::silent:
    // Normally settled before it gets here, but treated like silent, so that no start goes on
    // without the lock.
    case Outcome::closed:
      break;
  }
  report_fatal_error("main", handover_unanswered_text);
  return exit_status_failure;
}

void serve_handovers(system::InstanceLock& lock, Host& host) {
  // The answer moves into the posted task, so it lives until the loop gets to it. Both lambdas
  // refer to the host, which must outlive the serving.
  lock.serve([&host](system::InstanceLock::Answer answer) {
    host.platform().post([&host, answer = std::move(answer)] { host.bring_to_front(answer); });
  });
}

}  // namespace corvanel
