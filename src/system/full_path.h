// The full form of a path (GetFullPathName: relative to the current folder,
// "." and ".." resolved, separators made backslashes) at any length. Only
// Windows code includes this.
#pragma once

#include <string>

#include "common/result.h"

namespace corvanel::system {

Result<std::wstring> full_path(const std::wstring& path);

}  // namespace corvanel::system
