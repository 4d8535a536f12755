/*
 * Decodes UTF-8 strictly and looks code points up in a sorted table of ranges. decode_utf8 moves
 * at only once a whole sequence has passed its checks, so a caller that goes on after a failure
 * must step forward itself.
 */
#include "common/unicode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace corvanel::unicode {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// Generated: sorted, disjoint, merged ranges.
constexpr Range alphanumeric_ranges[] = {
#include "unicode_alphanumeric.inc"
};

}  // namespace

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& at) {
  if (at >= text.size()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  // The minimum refuses overlong forms: C0 80 gives 0, below 0x80.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  at += length;
  return value;
}

bool is_alphanumeric(char32_t code_point) {
  const auto* end = std::end(alphanumeric_ranges);
  // Finds the first range that starts after code_point; only the one before it can hold the code
  // point, and there is none when found is the beginning.
  const auto* found = std::upper_bound(std::begin(alphanumeric_ranges), end, code_point,
                                       [](char32_t cp, const Range& range) { return cp < range.first; });
  return found != std::begin(alphanumeric_ranges) && code_point <= std::prev(found)->last;
}

}  // namespace corvanel::unicode
