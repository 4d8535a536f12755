/*
 * Supplies the factory function with a RecordingPlatform, handed to the caller as an owned
 * Platform.
 */
#include "window/fake/recording_platform.h"
#include "window/platform_factory.h"

namespace corvanel::window {

Result<std::unique_ptr<Platform>> make_default_platform() {
  return std::unique_ptr<Platform>(std::make_unique<RecordingPlatform>());
}

}  // namespace corvanel::window
