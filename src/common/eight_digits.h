// Eight decimal digits read at once: callback ids and JSON integers run to
// ten digits, and reading them a byte at a time was most of their cost.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

namespace corvanel {

// The value of the eight characters at `at`, or nothing when one of them is
// not a decimal digit.
inline std::optional<std::uint32_t> eight_digits(const char* at) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  constexpr std::uint64_t high_halves = 0xF0F0F0F0F0F0F0F0ull;
  constexpr std::uint64_t zeros = 0x3030303030303030ull;
  // A digit is 0x30 to 0x39: its high half is 3, and stays 3 with 6 added.
  if ((word & high_halves) != zeros || ((word + 0x0606060606060606ull) & high_halves) != zeros) return std::nullopt;
  word -= zeros;
  // The first digit is the lowest byte: pairs, then fours, then all eight.
  word = word * 10 + (word >> 8);
  word = (((word & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
          (((word >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
         32;
  return static_cast<std::uint32_t>(word);
}

}  // namespace corvanel
