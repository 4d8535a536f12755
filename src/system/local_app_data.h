// The user's folder for local application data: the place where a web view's
// profile lives.
#pragma once

#include <optional>
#include <string>

#include "system/environment.h"

namespace corvanel::system {

// On Linux $XDG_DATA_HOME, else $HOME/.local/share; nullopt when neither is
// known. UTF-8.
std::optional<std::string> local_app_data_folder(const Environment& environment);

}  // namespace corvanel::system
