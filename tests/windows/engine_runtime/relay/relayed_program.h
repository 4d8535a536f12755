// The program the relay serves: started with the relay's address and secret
// added to its environment, in the relay's own process group (a Ctrl-C
// reaches both), and waited for.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/result.h"

namespace corvanel::engine_relay {

class RelayedProgram {
 public:
  static Result<RelayedProgram> start(const std::vector<std::string>& command, const std::string& address);

  pid_t pid() const { return pid_; }
  // Reaps the program if it has ended; true then, with its status.
  bool reap_if_ended();
  // The status the relay ends with: the program's exit status, or 128 and
  // the signal that ended it, as a shell reports it.
  int exit_status() const { return exit_status_; }

 private:
  explicit RelayedProgram(pid_t pid) : pid_(pid) {}

  pid_t pid_;
  int exit_status_ = 0;
};

}  // namespace corvanel::engine_relay
