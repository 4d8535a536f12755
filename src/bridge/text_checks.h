// Small checks and conversions for text that arrives from pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanel::bridge {

// Every byte a tab or in 0x20..0x7E: what a header value must be to be read
// as text.
bool is_visible_ascii(std::string_view text);

// An unsigned 32-bit decimal number: digits with an optional leading "+",
// at most 4294967295. Nothing else (no sign, no blanks, no empty text).
std::optional<std::uint32_t> parse_u32(std::string_view text);

// A header field name (a token) and a field value (no control characters
// other than tab, no DEL).
bool is_header_name(std::string_view name);
bool is_header_value(std::string_view value);

}  // namespace corvanel::bridge
