// Scripts that the host runs in a page to hand a value to a callback slot
// ("window._<id>") on the web-message path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/http.h"

namespace corvanel::bridge {

// JSON texts longer than this that start an array or object are written as a
// JSON.parse call, which engines parse faster than the same literal.
inline constexpr std::size_t json_parse_min_length = 10240;
// ... unless the escaped literal would reach the engine's string limit.
inline constexpr std::size_t max_string_literal_length = 1073741822;

// The callback slot's call for id with the JSON text as its argument, or the
// host-side warning when the slot is gone. json_text must be valid JSON.
std::string callback_script(std::uint32_t id, std::string_view json_text);

// The value expression for a JSON text in a callback script.
void append_script_value(std::string& out, std::string_view json_text);

// The bytes as a JSON array of numbers: [1,2,3].
std::string bytes_json_array(const http::Bytes& bytes);

}  // namespace corvanel::bridge
