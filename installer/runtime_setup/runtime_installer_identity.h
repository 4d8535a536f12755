// Whether a file that Microsoft signed is the runtime's installer, by what
// its version record says: a signature in Microsoft's name alone would let
// any of Microsoft's programs (the system's own tools among them) run as
// setup's installer.
#pragma once

#include <windows.h>

#include "common/result.h"

namespace corvanel::installer {

// The file's record read through the held handle, and the rule applied.
Result<void> check_runtime_installer_identity(HANDLE file);

}  // namespace corvanel::installer
