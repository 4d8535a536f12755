// The user's user-interface language, as a locale name ("en-US").
#pragma once

#include <string>

#include "system/environment.h"

namespace corvanel::system {

// On Linux from LC_ALL, LC_MESSAGES or LANG, the first that is set; "en-US"
// for the C locale or none.
std::string ui_language(const Environment& environment);

}  // namespace corvanel::system
