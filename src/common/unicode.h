// Small Unicode facilities: reading UTF-8 one code point at a time, and
// the letter-or-digit property, from tables made at build time out of the
// Unicode character database.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace corvanel::unicode {

// Decodes the code point at `at` and moves `at` past it. Fails, leaving
// `at` unchanged, on a malformed, overlong or surrogate sequence.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& at);

// A letter (the Alphabetic property) or a number (general category N*).
bool is_alphanumeric(char32_t code_point);

}  // namespace corvanel::unicode
