#include "window/platform_factory.h"
#include "window/win32/win32_platform.h"

namespace corvanel::window {

Result<std::unique_ptr<Platform>> make_default_platform() {
  return std::unique_ptr<Platform>(std::make_unique<win32::Win32Platform>());
}

}  // namespace corvanel::window
