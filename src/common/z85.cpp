/*
 * Converts between bytes and Z85 text in fixed groups, four bytes to five characters, with no
 * padding. Both directions check the total length first, so the loops can read whole groups
 * without further bounds tests. Decoding looks characters up in a reverse table built at compile
 * time from the header's alphabet.
 */
#include "common/z85.h"

#include <array>

namespace corvanel::z85 {
namespace {

// Character to digit value; 0xFF marks characters outside the alphabet.
constexpr std::array<std::uint8_t, 256> decoder_table() {
  std::array<std::uint8_t, 256> table{};
  // Digit values stop at 84, so 0xFF cannot collide with a real one.
  for (auto& entry : table) entry = 0xFF;
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr auto decoder = decoder_table();

}  // namespace

Result<std::string> encode(std::span<const std::uint8_t> data) {
  if (data.size() % 4 != 0) return make_error("Z85 input length must be a multiple of 4");
  std::string text;
  text.resize(data.size() / 4 * 5);
  std::size_t out = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    // The first byte is the most significant, matching the order in which decode emits them.
    std::uint32_t value = (std::uint32_t{data[i]} << 24) | (std::uint32_t{data[i + 1]} << 16) |
                          (std::uint32_t{data[i + 2]} << 8) | std::uint32_t{data[i + 3]};
    // Division yields the lowest digit first, so each group is filled from right to left: bytes 0,
    // 0, 0, 85 become "00010".
    for (int digit = 4; digit >= 0; --digit) {
      text[out + static_cast<std::size_t>(digit)] = alphabet[value % 85];
      value /= 85;
    }
    out += 5;
  }
  return text;
}

Result<std::vector<std::uint8_t>> decode(std::string_view text) {
  if (text.size() % 5 != 0) return make_error("Z85 text length must be a multiple of 5");
  std::vector<std::uint8_t> data;
  data.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    std::uint64_t value = 0;
    for (std::size_t j = 0; j < 5; ++j) {
      const std::uint8_t digit = decoder[static_cast<unsigned char>(text[i + j])];
      if (digit == 0xFF) return make_error("invalid Z85 character");
      value = value * 85 + digit;
    }
    // Five digits reach 85^5 - 1, more than 32 bits hold: such a group
    // encodes no four bytes.
    if (value > 0xFFFFFFFFull) return make_error("Z85 group out of range");
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  return data;
}

}  // namespace corvanel::z85
