#include "common/utf8_lossy.h"

namespace corvanel {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Number of continuation bytes a lead byte announces, and the range its first
// continuation must fall in (narrower for overlongs and surrogates); 0 for a
// byte that cannot start a sequence.
struct Lead {
  int continuations;
  std::uint8_t low;
  std::uint8_t high;
};

Lead lead_of(std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF};
  if (byte == 0xE0) return {2, 0xA0, 0xBF};
  if (byte == 0xED) return {2, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2, 0x80, 0xBF};
  if (byte == 0xF0) return {3, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF};
  if (byte == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t byte = bytes[i];
    if (byte < 0x80) {
      // A run of ASCII, which most text is, goes in at once.
      std::size_t end = i + 1;
      while (end < bytes.size() && bytes[end] < 0x80) ++end;
      out.append(reinterpret_cast<const char*>(bytes.data() + i), end - i);
      i = end;
      continue;
    }
    const Lead lead = lead_of(byte);
    if (lead.continuations == 0) {
      out += replacement;
      ++i;
      continue;
    }
    std::size_t length = 1;
    bool complete = true;
    for (int k = 0; k < lead.continuations; ++k) {
      const std::size_t at = i + length;
      const std::uint8_t low = k == 0 ? lead.low : 0x80;
      const std::uint8_t high = k == 0 ? lead.high : 0xBF;
      if (at >= bytes.size() || bytes[at] < low || bytes[at] > high) {
        complete = false;
        break;
      }
      ++length;
    }
    if (complete) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
    } else {
      out += replacement;
    }
    i += length;
  }
  return out;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  return decode_utf8_lossy(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace corvanel
