// Hexadecimal digits, the one place that reads and writes them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvanel::hex {

inline constexpr char upper_digits[] = "0123456789ABCDEF";
inline constexpr char lower_digits[] = "0123456789abcdef";

// 0 to 15 for a hex digit of either case, -1 for any other character.
constexpr int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool is_digit(char c) { return digit_value(c) >= 0; }

// Two lower-case digits a byte, in order.
inline std::string lower_text(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(2 * bytes.size());
  for (const std::uint8_t byte : bytes) {
    text += lower_digits[byte >> 4];
    text += lower_digits[byte & 0xF];
  }
  return text;
}

// Fills out from exactly two digits (of either case) a byte; false, with out
// left partly filled, for any other text.
inline bool read_bytes(std::string_view text, std::span<std::uint8_t> out) {
  if (text.size() != 2 * out.size()) return false;
  for (std::size_t at = 0; at < out.size(); ++at) {
    const int high = digit_value(text[2 * at]);
    const int low = digit_value(text[2 * at + 1]);
    if (high < 0 || low < 0) return false;
    out[at] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

}  // namespace corvanel::hex
