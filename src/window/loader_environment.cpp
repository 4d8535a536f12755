/*
 * Settles which engine folder and which user-data folder apply, from the environment, the
 * configuration and the host's own choice. An unset variable leaves its override empty, and an
 * empty override lets the host's folder through.
 */
#include "window/loader_environment.h"

#include "system/files.h"

namespace corvanel::window {

LoaderOverrides read_loader_overrides(const system::Environment& environment) {
  LoaderOverrides overrides;
  if (auto folder = environment(browser_executable_folder_variable)) overrides.browser_executable_folder = *folder;
  if (auto folder = environment(user_data_folder_variable)) overrides.user_data_folder = *folder;
  return overrides;
}

std::optional<std::string> fixed_runtime_folder(const WebviewInstall& install,
                                                          const std::optional<std::string>& resource_directory) {
  // get_if gives null when the configuration holds another kind of install, so only a fixed
  // runtime yields a folder.
  const auto* fixed = std::get_if<FixedWebviewRuntime>(&install);
  if (fixed == nullptr || !resource_directory) return std::nullopt;
  return system::join_path(*resource_directory, fixed->path);
}

std::string effective_user_data_folder(const std::string& host_folder,
                                                 const LoaderOverrides& overrides) {
  return overrides.user_data_folder.value_or(host_folder);
}

}  // namespace corvanel::window
