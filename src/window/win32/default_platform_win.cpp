/*
 * Builds the Win32 platform and passes it on only if start_error() is empty; otherwise that text
 * becomes the error.
 */
#include "window/platform_factory.h"
#include "window/win32/win32_platform.h"

namespace corvanel::window {

Result<std::unique_ptr<Platform>> make_default_platform() {
  auto platform = std::make_unique<win32::Win32Platform>();
  if (!platform->start_error().empty()) return make_error(platform->start_error());
  return std::unique_ptr<Platform>(std::move(platform));
}

}  // namespace corvanel::window
