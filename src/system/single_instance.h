// One running program per user and profile: a lock that the first start
// holds for its whole life, and a channel through which a later start asks
// it to show itself and waits for its answer.
//   Linux:   a Unix socket, which is the lock and the channel at once
//            (single_instance_linux.cpp).
//   Windows: a named mutex of the session as the lock, a named pipe of the
//            user as the channel (single_instance_win.cpp).
// A lock of a program that died does not hold: the socket refuses and is
// replaced, the mutex is released by the system.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "system/environment.h"

namespace corvanel::system {

// What names an instance: the application identifier, and on Linux the
// folder that holds its socket (Windows keys by identifier and user alone).
struct InstanceKey {
  std::string identifier;
  std::string folder;
};

// The key of the identifier for this user: on Linux the socket lives in
// $XDG_RUNTIME_DIR, or in the profile folder when that is unset; nullopt
// when neither is known.
std::optional<InstanceKey> instance_key(std::string_view identifier, const Environment& environment,
                                        const std::optional<std::string>& profile_folder);

// What travels on the channel: one line each way.
inline constexpr std::string_view show_request = "show\n";
inline constexpr std::string_view shown_answer = "shown\n";

// The first start's side, for as long as it lives. Destroying it stops
// serving and gives the lock up.
class InstanceLock {
 public:
  // Answers the start that asked; any thread, at most once. A request whose
  // answer is dropped uncalled is closed without one.
  using Answer = std::function<void()>;
  virtual ~InstanceLock() = default;
  // Calls on_request, on a thread of the lock's own, for each later start
  // that asks; that start waits for the answer. Once.
  virtual void serve(std::function<void(Answer)> on_request) = 0;
};

struct InstanceClaim {
  enum class Outcome {
    first,     // this start holds the lock
    answered,  // a running program took the request and answered
    silent,    // a running program did not answer in time
    closed,    // a running program closed the channel without answering (it is ending)
  };
  Outcome outcome = Outcome::first;
  std::unique_ptr<InstanceLock> lock;  // set for first
};

// Takes the lock, or, when a running program holds it, asks that program to
// show itself and waits for its answer until the deadline. Errors are the
// system's, with what was being done. Once a process, on the thread that
// will end it (a Windows mutex belongs to a thread, and the thread that
// holds it would take it again).
Result<InstanceClaim> claim_instance(const InstanceKey& key, std::chrono::steady_clock::time_point deadline);

}  // namespace corvanel::system
