// The process environment as a lookup function, so that rules which read it
// can be tested with a table instead of the real environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvanel::system {

using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// Reads the real process environment; an empty variable counts as unset.
Environment process_environment();

// Sets a variable of the process environment, for libraries the process
// loads later; false when the system refuses.
bool set_environment_variable(std::string_view name, std::string_view value);

// The folder of the running executable (the program's resource directory);
// nullopt when the system does not say.
std::optional<std::string> executable_folder();

}  // namespace corvanel::system
