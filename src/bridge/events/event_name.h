// Event names: letters and digits of any script, "-", "/", ":" and "_".
// The rule is what lets the host write a name between single quotes in a
// page script without escaping it.
#pragma once

#include <string_view>

#include "common/result.h"

namespace corvanel::bridge {

// The message part of the argument error when a page sends a bad name.
inline constexpr std::string_view event_name_argument_message =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// The empty name passes. Text that is not valid UTF-8 fails.
bool is_valid_event_name(std::string_view name);

// The host-side emit operations' error for a bad name.
Error invalid_event_name_error(std::string_view name);

}  // namespace corvanel::bridge
