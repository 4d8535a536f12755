#include "bridge/text_checks.h"

#include <cstring>

#include "common/eight_digits.h"

namespace corvanel::bridge {
namespace {

bool is_token_character(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_visible_ascii(std::string_view text) {
  // Eight bytes at a time while each is a printable ASCII character: no
  // byte below a space, none from DEL up.
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  const auto all_visible = [&](const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    const std::uint64_t below_space = (word - ones * 0x20) & ~word;
    const std::uint64_t from_del = (word + ones) | word;
    return ((below_space | from_del) & highs) == 0;
  };
  const std::size_t size = text.size();
  while (text.size() >= 8 && all_visible(text.data())) text.remove_prefix(8);
  // The last few bytes of a long text are read as the last eight.
  if (text.size() < 8 && size >= 8 && all_visible(text.data() + text.size() - 8)) return true;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!(c == '\t' || (c >= 0x20 && c < 0x7F))) return false;
  }
  return true;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  // Ids run to ten digits: eight at a time first.
  for (; text.size() >= 8; text.remove_prefix(8)) {
    const auto eight = eight_digits(text.data());
    if (!eight) return std::nullopt;
    value = value * 100000000 + *eight;
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  for (const char c : text) {
    // Below '0' wraps round to a large number: one comparison for both ends.
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit > 9) return std::nullopt;
    value = value * 10 + digit;
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool is_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!is_token_character(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool is_header_value(std::string_view value) {
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (!(c == '\t' || (c >= 0x20 && c != 0x7F))) return false;
  }
  return true;
}

}  // namespace corvanel::bridge
