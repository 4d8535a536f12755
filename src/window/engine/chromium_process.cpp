/*
 * Spawns the browser with one pipe in each direction and later ends it together with its helpers.
 * start builds the pipes, the child's descriptors, signal state and arguments, and hands the
 * parent's pipe ends and the pid to the new object. Closing the input asks the browser to leave;
 * wait gives it the grace period, kills the process group and reaps the child, which settles
 * status_ for later calls. The destructor goes through the same steps in that order.
 */
#include "window/engine/chromium_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace corvanel::window::engine {
namespace {

// A pipe end moved above the descriptors that the child's dup2 targets, so
// that dup2 never meets itself (which would keep close-on-exec set).
int lift(int fd) {
  // Takes the lowest free descriptor from 10 up, so a pipe end that came out as 3 or 4 no longer
  // collides with the child's targets.
  int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return lifted;
}

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

Result<std::unique_ptr<ChromiumProcess>> ChromiumProcess::start(const std::filesystem::path& executable,
                                                                const std::vector<std::string>& arguments,
                                                                const std::filesystem::path& log_file) {
  if (::access(executable.c_str(), X_OK) != 0) {
    return make_error("cannot start " + executable.string() + ": " + errno_text(errno));
  }
  int to_child[2];
  int from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0) return make_error("cannot create the engine pipe: " + errno_text(errno));
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    // Saved first, since the close calls below may overwrite errno.
    int error = errno;
    ::close(to_child[0]);
    ::close(to_child[1]);
    return make_error("cannot create the engine pipe: " + errno_text(error));
  }
  int child_in = lift(to_child[0]);
  int child_out = lift(from_child[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string log = log_file.empty() ? std::string("/dev/null") : log_file.string();
  // The actions run in the child in the order added: 2 is copied from 1 only after 1 has been
  // opened on the log. The copies on 3 and 4 lack close-on-exec and so survive into the browser,
  // while the lifted originals close.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_adddup2(&actions, child_in, 3);
  posix_spawn_file_actions_adddup2(&actions, child_out, 4);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 means the child's own pid becomes its group id, which is what lets wait signal -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  // The signal mask and ignored signals pass through exec, so both are reset here; otherwise a
  // host that blocks or ignores SIGTERM would start a browser that does too.
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);

  std::vector<std::string> argv_storage;
  argv_storage.push_back(executable.string());
  argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers refer into argv_storage, so they are taken only once it is complete; a later
  // push_back could move the strings.
  for (auto& argument : argv_storage) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int spawned = posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
  // The child's pipe ends are closed here whether or not the spawn worked. While the parent held
  // child_out, reading from the browser would never reach end of file.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(child_in);
  ::close(child_out);
  // posix_spawn returns its error number and need not set errno, so the message is made from the
  // return value.
  if (spawned != 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    return make_error("cannot start " + executable.string() + ": " + errno_text(spawned));
  }

  std::unique_ptr<ChromiumProcess> process(new ChromiumProcess());
  process->pid_ = pid;
  process->to_browser_ = to_child[1];
  process->from_browser_ = from_child[0];
  return process;
}

ChromiumProcess::~ChromiumProcess() {
  close_input();
  // Up to three seconds for the browser to leave by itself now that its input is closed, unless
  // wait has already reaped it.
  if (!reaped_) wait(std::chrono::milliseconds(3000));
  if (from_browser_ >= 0) ::close(from_browser_);
}

void ChromiumProcess::close_input() {
  if (to_browser_ >= 0) {
    ::close(to_browser_);
    // The -1 makes repeated calls harmless. After release_input there is nothing to close here,
    // and the new owner must close the descriptor for the browser to end.
    to_browser_ = -1;
  }
}

std::string ChromiumProcess::wait(std::chrono::milliseconds grace) {
  if (!reaped_) {
    auto deadline = std::chrono::steady_clock::now() + grace;
    for (;;) {
      // Looks without reaping: while the browser is a zombie its process
      // group id cannot be taken by anyone else, so ending the group below
      // reaches only its own helpers.
      siginfo_t info{};
      // With WNOHANG a browser still running also gives 0, but leaves si_pid at 0; hence the fresh
      // zeroed info on each turn and the comparison with pid_.
      int looked = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
      if (looked == 0 && info.si_pid == pid_) break;
      if (looked < 0 && errno != EINTR) break;
      // Tested after the look, so even a grace of zero notices a browser that has already exited.
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Renderers and zygotes leave with the browser; any that linger, or a
    // browser past its grace period, end with the group.
    ::kill(-pid_, SIGKILL);
    // This reaps the child for good. A browser that had exited before the kill keeps its own
    // status, since a signal does not alter a zombie.
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  // Exit code 0 gives an empty text and code 1 gives "exit status 1"; a browser killed after its
  // grace period is described by its signal.
  if (WIFEXITED(status_)) {
    int code = WEXITSTATUS(status_);
    return code == 0 ? std::string() : "exit status " + std::to_string(code);
  }
  if (WIFSIGNALED(status_)) return std::string("signal ") + strsignal(WTERMSIG(status_));
  return "unknown status";
}

}  // namespace corvanel::window::engine
