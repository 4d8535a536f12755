// Hexadecimal digits, the one place that reads and writes them.
#pragma once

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

}  // namespace corvanel::hex
