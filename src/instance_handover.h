// One program per user and profile: what a start does when the program runs
// already (it asks the running one to show its main window, waits a few
// seconds for the answer, and ends), and how the running one serves such
// requests. The lock and the channel are the system's (system/single_instance.h).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "system/single_instance.h"

namespace corvanel {

class Host;

// How long a later start waits for the running program's answer.
inline constexpr std::chrono::seconds handover_timeout{5};
inline constexpr std::string_view handover_unanswered_text =
    "the program is running already but did not answer within 5 seconds; it was left as it is";
inline constexpr std::string_view instance_check_failed_text = "cannot tell whether the program is running already: ";

// One try at the claim, given until when it may wait.
using InstanceAttempt =
    std::function<Result<system::InstanceClaim>(std::chrono::steady_clock::time_point deadline)>;

// Tries until the claim is settled or the time is up: a running program that
// closes the channel unanswered is ending, so the lock is tried again, and
// still being refused when the time is up counts as no answer.
Result<system::InstanceClaim> settle_instance_claim(const InstanceAttempt& attempt,
                                                    std::chrono::steady_clock::duration timeout = handover_timeout);

// The instance step of run(): the claim for the identifier, the user and the
// profile that a web view of this user would use.
Result<system::InstanceClaim> claim_program_instance(std::string_view identifier);

// What a start does with its claim: nullopt when it holds the lock and goes
// on; else the exit status it ends with, after any report (0 when the
// running program took over, 101 when it did not answer or the claim failed).
std::optional<int> status_of_later_start(const Result<system::InstanceClaim>& claim);

// Serves the lock: each request brings the host's main window to the front
// on the loop thread, and is answered once the platform has done so.
void serve_handovers(system::InstanceLock& lock, Host& host);

}  // namespace corvanel
