// Checks that a text is one complete JSON value before the host writes it
// into a script: valid JSON is an expression and nothing more, so a result
// can never become code of its own.
#pragma once

#include <string_view>

namespace corvanel::bridge {

bool is_json_text(std::string_view text);

}  // namespace corvanel::bridge
