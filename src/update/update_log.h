// The updater's one line per check: to standard error, where a script that
// started the program reads it and a user sees nothing (the program has no
// console), and to the log facade. Nothing the updater does is ever shown.
#pragma once

#include <functional>
#include <string_view>

namespace corvanel::update {

using LogLine = std::function<void(std::string_view line)>;

// "update: <line>".
void log_to_standard_error(std::string_view line);

}  // namespace corvanel::update
