// The light or dark choice the user made for applications.
#pragma once

#include "config/window_config.h"

namespace corvanel::window::win32 {

// Light when the system says nothing (older systems, Wine).
Theme system_theme();

}  // namespace corvanel::window::win32
