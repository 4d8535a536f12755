// The web-view loader's environment overrides. The loader, not the host,
// honours them, so a backend applies them when it starts its engine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "system/environment.h"

namespace corvanel::window {

inline constexpr std::string_view browser_executable_folder_variable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
inline constexpr std::string_view user_data_folder_variable = "WEBVIEW2_USER_DATA_FOLDER";

// Folders are UTF-8 paths.
struct LoaderOverrides {
  // Use the engine in this folder instead of the installed one.
  std::optional<std::string> browser_executable_folder;
  // Use this folder instead of the user-data folder the host passes.
  std::optional<std::string> user_data_folder;
};

LoaderOverrides read_loader_overrides(const system::Environment& environment);

// The runtime folder that a configuration ships with the program, under the
// resource directory: what WEBVIEW2_BROWSER_EXECUTABLE_FOLDER is set to
// before any web view exists. nullopt when the configuration names no such
// folder, or when the resource directory is not known.
std::optional<std::string> fixed_runtime_folder(const WebviewInstall& install,
                                                          const std::optional<std::string>& resource_directory);

// The user-data folder the engine is started with.
std::string effective_user_data_folder(const std::string& host_folder,
                                                 const LoaderOverrides& overrides);

}  // namespace corvanel::window
