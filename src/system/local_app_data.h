// The user's folder for local application data: the place where a web view's
// profile lives.
#pragma once

#include <filesystem>
#include <optional>

#include "system/environment.h"

namespace corvanel::system {

// On Linux $XDG_DATA_HOME, else $HOME/.local/share; nullopt when neither is
// known.
std::optional<std::filesystem::path> local_app_data_folder(const Environment& environment);

}  // namespace corvanel::system
