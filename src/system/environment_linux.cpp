/*
 * Answers the environment and executable-folder questions on Linux through getenv, setenv and the
 * /proc/self/exe link.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "system/environment.h"

namespace corvanel::system {

Environment process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a null-terminated name, which a string_view does not promise, so the name is
    // copied first.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  };
}

bool set_environment_variable(std::string_view name, std::string_view value) {
  return setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

std::optional<std::string> executable_folder() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return executable.parent_path().string();
}

}  // namespace corvanel::system
