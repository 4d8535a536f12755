// Paths passed to the system at any length: full, and in the verbatim form
// when they would not fit in MAX_PATH otherwise. The user's temporary folder
// and profile folder may be deeper than that. Only Windows code includes this.
#pragma once

#include <string>

#include "common/result.h"

namespace corvanel::system {

// The full form of path (relative to the current folder if it is not full
// yet), verbatim; the plain form of a verbatim path is for people to read
// (simplify_verbatim_path).
Result<std::wstring> long_path(const std::wstring& path);

}  // namespace corvanel::system
