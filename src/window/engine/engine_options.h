// How the engine layer runs its engine: what the program chooses at start,
// and the hooks that tests use.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "window/webview_options.h"

namespace corvanel::window::engine {

inline constexpr std::string_view default_chromium_executable = "/usr/lib/chromium/chromium";

struct EngineOptions {
  // Without a window (tests, benchmarks), or as an app window on the display.
  bool headless = false;
  // The engine's executable; the loader override's folder, else the
  // installed engine, when empty.
  std::filesystem::path executable;
  // Where the engine's own diagnostics go; nowhere when empty.
  std::filesystem::path engine_log;
  std::chrono::milliseconds start_timeout{30000};
  // How long a web view's page may leave the layer's probe unanswered before
  // it is reported unresponsive (and again after each further such time).
  std::chrono::milliseconds unresponsive_after{8000};

  // Test hook: further origins ("https://remote.test") whose requests are
  // answered from memory by these handlers, for every web view, with the URL
  // unchanged. The engine stands them in for the network.
  std::map<std::string, SchemeHandler> intercepted_origins;
};

}  // namespace corvanel::window::engine
