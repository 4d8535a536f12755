// Verbatim paths ("\\?\C:\dir\file"), which the system takes at any length
// and reads literally, and their plain form ("C:\dir\file"). Canonical paths
// come back verbatim, and the shell and people read the plain form better;
// anything doubtful is left verbatim, which always names the right item.
#pragma once

#include <string>
#include <string_view>

namespace corvanel::system {

// The plain form when it is safe, otherwise the path unchanged.
std::string simplify_verbatim_path(std::string_view path);

// The verbatim form of a full path as the system gives it (a drive path, or
// a server's share "\\server\share\..."), so that a call may take it beyond
// MAX_PATH; a verbatim or device path, or one that is not full, unchanged.
// The verbatim form reads "." and ".." literally, so the path must be full
// (GetFullPathName's output), not merely absolute.
std::string verbatim_form(std::string_view full_path);

}  // namespace corvanel::system
