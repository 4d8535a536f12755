// Which bytes of a JSON string stand for themselves: the writer copies runs
// of them as they are, and the short-text parser passes over them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace corvanel::json::detail {

// Printable ASCII but the quote and the backslash.
inline constexpr std::array<bool, 256> plain_string_bytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

// The high bit of each of eight bytes (the first in memory the lowest) set
// where the byte is a control character, a quote, a backslash or not ASCII:
// the bytes that plain_string_bytes does not pass. A borrow can carry into
// the byte above a set one, so only the lowest set bit tells where the first
// such byte is.
constexpr std::uint64_t bytes_needing_care(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  const auto has_zero_byte = [](std::uint64_t x) { return (x - ones) & ~x; };
  // A byte below a space wraps round to one with its high bit set; a byte
  // beyond ASCII has it set already.
  const std::uint64_t below_space_or_not_ascii = (word - ones * 0x20) | word;
  return (below_space_or_not_ascii | has_zero_byte(word ^ (ones * '"')) | has_zero_byte(word ^ (ones * '\\'))) & highs;
}

// The end of the run of plain bytes from `at`: eight bytes at a time, then
// one by one for the last few of the text.
inline const char* plain_run_end(const char* at, const char* end) {
  static_assert(std::endian::native == std::endian::little);
  for (; end - at >= 8; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    if (const std::uint64_t care = bytes_needing_care(word); care != 0) return at + std::countr_zero(care) / 8;
  }
  while (at != end && plain_string_bytes[static_cast<unsigned char>(*at)]) ++at;
  return at;
}

}  // namespace corvanel::json::detail
