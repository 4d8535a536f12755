#include <cstdlib>
#include <string_view>

#include "window/engine/engine_platform.h"
#include "window/platform_factory.h"

namespace corvanel::window {

// The program shows its window on the display. CORVANEL_ENGINE_HEADLESS=1
// runs the engine without one, for tests of the whole executable on machines
// without a display; the program reads no other setting of its own.
Result<std::unique_ptr<Platform>> make_default_platform() {
  engine::EngineOptions options;
  const char* headless = std::getenv("CORVANEL_ENGINE_HEADLESS");
  options.headless = headless != nullptr && std::string_view(headless) == "1";
  return engine::make_platform(std::move(options));
}

}  // namespace corvanel::window
