// Running the runtime's installer (the bootstrapper, or the full offline
// installer: both take the same switches) once its signature has passed.
#pragma once

#include <string>

#include "common/result.h"

namespace corvanel::installer {

struct InstallerFailure {
  bool rejected;  // never started: its signature did not pass
  std::string message;
};

// Holds the file open against changes from the signature check until the
// installer has ended; an installer that ends with a status other than 0
// is a failure.
Result<void, InstallerFailure> run_verified_installer(const std::wstring& path, bool silent);

}  // namespace corvanel::installer
