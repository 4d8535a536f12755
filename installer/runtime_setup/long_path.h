// Paths that the step passes to the system at any length: full, and in the
// verbatim form when they would not fit in MAX_PATH otherwise. The user's
// temporary folder, where setup puts the step and the step its download, may
// be deeper than that.
#pragma once

#include <string>

#include "common/result.h"

namespace corvanel::installer {

// The full form of path (relative to the current folder if it is not full
// yet), verbatim; the plain form of a verbatim path is for people to read
// (system::simplify_verbatim_path).
Result<std::wstring> long_path(const std::wstring& path);

}  // namespace corvanel::installer
