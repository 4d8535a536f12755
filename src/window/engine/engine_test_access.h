// What tests and benchmarks read of the engine layer, kept out of its own
// interface. Loop thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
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
  // How many wait-or-reload questions were asked in this run.
  static std::size_t questions_asked(const EnginePlatform& platform);
  // The window's open question, if any.
  static std::optional<WaitOrReloadQuestion> open_question(EnginePlatform& platform, const std::string& window_label);
  // Clicks the question's "wait" or "reload" button, as the user would;
  // false while it is not shown.
  static bool click_question_button(EnginePlatform& platform, const std::string& window_label, std::string_view button);
};

}  // namespace corvanel::window::engine
