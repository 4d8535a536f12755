/*
 * Base64 with the standard alphabet and mandatory padding, in both directions. Both functions
 * append to the caller's buffer and work on groups of three bytes against four characters, packed
 * into one 24-bit value.
 */
#include "window/engine/base64.h"

#include <array>

namespace corvanel::window::engine {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built at compile time as the inverse of the alphabet; -1 marks every other byte, '=' included.
constexpr std::array<std::int8_t, 256> decoding_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto decoding = decoding_table();

}  // namespace

void append_base64(std::string& out, const http::Bytes& bytes) {
  std::size_t start = out.size();
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.resize(start + (bytes.size() + 2) / 3 * 4);
  char* p = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    *p++ = alphabet[(v >> 18) & 63];
    *p++ = alphabet[(v >> 12) & 63];
    *p++ = alphabet[(v >> 6) & 63];
    *p++ = alphabet[v & 63];
  }
  // One byte left over gives two characters and "==", two give three and "=": the byte 0x4D
  // becomes "TQ==".
  if (std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    *p++ = alphabet[(v >> 18) & 63];
    *p++ = alphabet[(v >> 12) & 63];
    *p++ = rest == 2 ? alphabet[(v >> 6) & 63] : '=';
    *p++ = '=';
  }
}

// Groups are appended as they are decoded, so after a false return out may already hold the bytes
// of earlier groups.
bool append_base64_decoded(http::Bytes& out, std::string_view text) {
  if (text.size() % 4 != 0) return false;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  out.reserve(out.size() + text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      std::int8_t d = decoding[static_cast<unsigned char>(c)];
      if (d < 0) {
        // '=' counts as zero bits only in the closing positions of the last group. "TQ=A" has
        // padding 1, which allows k = 3 alone, so its '=' at k = 2 is refused.
        if (c == '=' && last && k >= 4 - padding) {
          d = 0;
        } else {
          return false;
        }
      }
      v = (v << 6) | static_cast<std::uint32_t>(d);
    }
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    // Padding shortens only the last group: "TQ==" yields one byte, a single '=' yields two.
    if (!last || padding < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
    if (!last || padding < 1) out.push_back(static_cast<std::uint8_t>(v));
  }
  return true;
}

}  // namespace corvanel::window::engine
