// Running the runtime's installer (the bootstrapper, or the full offline
// installer: both take the same switches) once its checks have passed.
#pragma once

#include <string>

#include "common/result.h"
#include "system/held_file_win.h"

namespace corvanel::installer {

struct InstallerFailure {
  bool rejected;  // never started: a check did not pass
  std::string message;
};

// Checks the held file's signature and what it says it is, then runs it
// while it is still held; an installer that ends with a status other than 0
// is a failure. One shipped with setup came inside setup rather than over
// the network.
Result<void, InstallerFailure> run_verified_installer(const system::HeldFile& file, bool shipped_with_setup,
                                                      bool silent);

}  // namespace corvanel::installer
