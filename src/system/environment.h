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

}  // namespace corvanel::system
