/*
 * Blocks SIGPIPE for the constructing thread and puts its old mask back on destruction, so the
 * guard, the write and consume_raised belong on one thread.
 */
#include "window/engine/sigpipe_guard.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace corvanel::window::engine {

SigpipeGuard::SigpipeGuard() {
  sigemptyset(&pipe_only_);
  sigaddset(&pipe_only_, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) == 0) was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only_, &previous_);
}

SigpipeGuard::~SigpipeGuard() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void SigpipeGuard::consume_raised() {
  if (was_pending_) return;
  const timespec no_wait{0, 0};
  // With a zero timeout and nothing pending this fails at once with EAGAIN, which ends the loop;
  // an interrupted wait is retried.
  while (sigtimedwait(&pipe_only_, nullptr, &no_wait) == -1 && errno == EINTR) {
  }
}

}  // namespace corvanel::window::engine
