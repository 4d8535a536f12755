/*
 * Builds at compile time a table with one entry per byte value and one bit per set, so that asking
 * whether a byte needs escaping is a single lookup. Encoding copies the runs between such bytes
 * whole and writes each of them as '%' and two hex digits. Decoding uses no set: it turns
 * well-formed escapes back into bytes in one pass.
 */
#include "common/percent_encoding.h"

#include <array>
#include <cstdint>

#include "common/hex.h"

namespace corvanel {
namespace {

// The printable ASCII bytes each set escapes; every set also escapes C0
// controls and bytes above 0x7E.
constexpr std::string_view printable_members(PercentEncodeSet set) {
  switch (set) {
    case PercentEncodeSet::c0_control: return "";
    case PercentEncodeSet::fragment: return " \"<>`";
    case PercentEncodeSet::query: return " \"#<>";
    case PercentEncodeSet::special_query: return " \"#<>'";
    case PercentEncodeSet::path: return " \"#<>?^`{}";
    case PercentEncodeSet::userinfo: return " \"#<>?^`{}/:;=@[\\]|";
    // Only this set holds '%': with the others an existing "%20" passes through unchanged, with
    // this one it becomes "%2520".
    case PercentEncodeSet::component: return " \"#<>?^`{}/:;=@[\\]|$%&+,";
  }
  return "";
}

constexpr PercentEncodeSet all_sets[] = {
    PercentEncodeSet::c0_control, PercentEncodeSet::fragment, PercentEncodeSet::query,
    PercentEncodeSet::special_query, PercentEncodeSet::path, PercentEncodeSet::userinfo,
    PercentEncodeSet::component};

// One bit per set for each byte; a byte is in a set when its bit is on.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (PercentEncodeSet set : all_sets) {
    // For path, whose value is 4, the bit is 0x10. The seven sets fit in the byte, which has room
    // for one more.
    const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(set));
    for (std::size_t b = 0; b < 256; ++b) {
      if (b < 0x20 || b > 0x7E) table[b] |= bit;
    }
    for (char c : printable_members(set)) table[static_cast<unsigned char>(c)] |= bit;
  }
  return table;
}

constexpr auto table = make_table();

}  // namespace

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set) {
  return ((table[byte] >> static_cast<unsigned>(set)) & 1u) != 0;
}

void percent_encode_byte_to(std::string& out, unsigned char byte, PercentEncodeSet set) {
  if (!in_percent_encode_set(byte, set)) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  out.push_back('%');
  out.push_back(hex::upper_digits[byte >> 4]);
  out.push_back(hex::upper_digits[byte & 0xF]);
}

void percent_encode_to(std::string& out, std::string_view text, PercentEncodeSet set) {
  // Runs of bytes that stand for themselves go in at once.
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t plain = i;
    while (plain < text.size() && !in_percent_encode_set(static_cast<unsigned char>(text[plain]), set)) ++plain;
    out.append(text, i, plain - i);
    if (plain == text.size()) return;
    percent_encode_byte_to(out, static_cast<unsigned char>(text[plain]), set);
    i = plain + 1;
  }
}

std::string percent_encode(std::string_view text, PercentEncodeSet set) {
  std::string out;
  out.reserve(text.size());
  percent_encode_to(out, text, set);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: for "%41" at 0, 2 < 3 holds, while a cut-off "%4" is
    // copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex::digit_value(text[i + 1]);
      const int low = hex::digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        // The loop's own step passes the second digit, and the output is not read again: "%2541"
        // gives "%41", not "A".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace corvanel
