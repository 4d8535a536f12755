// Keeps a write to a pipe whose reader has gone from ending the process: the
// write fails with EPIPE instead. SIGPIPE is blocked on the writing thread
// while the guard lives, and a SIGPIPE that the write raised is taken off the
// thread before the old mask comes back, so that nothing else in the
// process, and no other thread, is affected.
#pragma once

#include <signal.h>

namespace corvanel::window::engine {

class SigpipeGuard {
 public:
  SigpipeGuard();
  ~SigpipeGuard();
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

  // After a write that failed with EPIPE: takes the SIGPIPE it raised.
  void consume_raised();

 private:
  sigset_t pipe_only_;
  sigset_t previous_;
  // One was pending before the guard: it belongs to someone else and stays.
  bool was_pending_ = false;
};

}  // namespace corvanel::window::engine
