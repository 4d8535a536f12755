// The command line of the engine process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "config/window_config.h"
#include "window/engine/engine_options.h"
#include "window/webview_options.h"

namespace corvanel::window::engine {

struct LaunchSettings {
  bool headless = false;
  std::filesystem::path user_data_folder;
  std::string browser_arguments;  // the web view's browser-argument string
  std::string language;           // "en-US"
  std::optional<std::string> user_agent;
  bool incognito = false;
  // The first window, for an app window: its title until the first page
  // names its own, size and position.
  std::string title;
  double width = 800, height = 600;
  std::optional<std::pair<int, int>> position;
};

// The flags that keep the engine quiet on a closed network, the pipe, the
// profile, and the web view's browser arguments minus those that would take
// the engine out of the layer's hands (a debugging port, another profile).
std::vector<std::string> launch_arguments(const LaunchSettings& settings);

// The neutral page an app window opens on: empty, with the window's title.
std::string neutral_page_url(std::string_view title);

// The browser-argument string split into arguments, without the refused ones.
std::vector<std::string> accepted_browser_arguments(const std::string& browser_arguments);

}  // namespace corvanel::window::engine
