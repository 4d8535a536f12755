// The backend chosen when the build was configured. Each backend folder
// defines this once; nothing else names a backend.
#pragma once

#include <memory>

#include "common/result.h"
#include "window/platform.h"

namespace corvanel::window {

Result<std::unique_ptr<Platform>> make_default_platform();

}  // namespace corvanel::window
