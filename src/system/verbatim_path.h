// Turning a verbatim drive path ("\\?\C:\dir\file") into its plain form
// ("C:\dir\file") when both name the same item. Canonical paths come back
// verbatim, and the shell and people read the plain form better; anything
// doubtful is left verbatim, which always names the right item.
#pragma once

#include <string>
#include <string_view>

namespace corvanel::system {

// The plain form when it is safe, otherwise the path unchanged.
std::string simplify_verbatim_path(std::string_view path);

}  // namespace corvanel::system
