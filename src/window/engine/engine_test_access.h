// What tests and benchmarks read of the engine layer, kept out of its own
// interface. Loop thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "common/result.h"
#include "window/engine/engine_platform.h"

namespace corvanel::window::engine {

struct EngineTestAccess {
  // Requests paused for a handler whose answer has not been applied yet.
  static std::size_t held_request_count(const EnginePlatform& platform);
  // The engine's process id, or -1 when none runs.
  static long engine_process_id(const EnginePlatform& platform);
  // Sends a protocol command to the web view's page (screenshots, trusted
  // key presses); done gets the result object as JSON text, on the loop
  // thread.
  static void send_page_command(EnginePlatform& platform, const std::string& webview_label, const std::string& method,
                                const std::string& params, std::function<void(Result<std::string>)> done);
};

}  // namespace corvanel::window::engine
