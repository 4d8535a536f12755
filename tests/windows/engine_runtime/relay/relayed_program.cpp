#include "relayed_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "relay_protocol.h"

extern char** environ;

namespace corvanel::engine_relay {

Result<RelayedProgram> RelayedProgram::start(const std::vector<std::string>& command, const std::string& address) {
  // The relay's environment, with the address in place of any earlier one
  // (a relay inside a relayed program serves its own program).
  const std::string prefix = std::string(address_variable) + "=";
  std::vector<std::string> environment_storage;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string_view(*variable).starts_with(prefix)) environment_storage.emplace_back(*variable);
  }
  environment_storage.push_back(prefix + address);
  std::vector<char*> environment;
  for (auto& variable : environment_storage) environment.push_back(variable.data());
  environment.push_back(nullptr);

  std::vector<std::string> argument_storage = command;
  std::vector<char*> arguments;
  for (auto& argument : argument_storage) arguments.push_back(argument.data());
  arguments.push_back(nullptr);

  // The relay blocks the signals it reads from its signal descriptor; the
  // program starts with none blocked and the usual dispositions.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal_number : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, signal_number);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, arguments[0], nullptr, &attributes, arguments.data(), environment.data());
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return make_error("cannot start " + command.front() + ": " + std::strerror(spawned));
  return RelayedProgram(pid);
}

bool RelayedProgram::reap_if_ended() {
  int status = 0;
  pid_t reaped = -1;
  do {
    reaped = waitpid(pid_, &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped != pid_) return false;
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

}  // namespace corvanel::engine_relay
