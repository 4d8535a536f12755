// The eight-digit reader against the byte-at-a-time loop it stands in for,
// at every place in the input where eight bytes remain: on the input as it
// is, and on the input mapped to mostly digits with a few bytes just beside
// them, since random bytes almost never make eight digits in a row. And the
// id reader built on it, which reads eight at a time and the rest one by
// one, against the same loop over the whole text, at every length.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/text_checks.h"
#include "common/eight_digits.h"
#include "common/json.h"
#include "difference.h"
#include "fuzz_input.h"

using namespace corvanel;

namespace {

// Past every id: the loop holds larger values here, so that long texts of
// digits do not overflow it.
constexpr std::uint64_t past_32_bits = 0x1'0000'0000ull;

std::optional<std::uint64_t> digit_by_digit(std::string_view text) {
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min(value * 10 + static_cast<std::uint64_t>(c - '0'), past_32_bits);
  }
  return value;
}

template <typename Number>
std::string shown(std::optional<Number> value) {
  return value ? std::to_string(*value) : "not digits";
}

template <typename Number>
bool same(std::optional<Number> ours, std::optional<std::uint64_t> theirs) {
  return ours.has_value() == theirs.has_value() && (!ours || *ours == *theirs);
}

// The bytes on either side of a digit's range and the halves of a digit's
// code with the other half wrong: what a word-at-a-time test can get wrong.
constexpr unsigned char near_digits[16] = {0x00, 0x10, 0x20, 0x2F, 0x3A, 0x3B, 0x3F, 0x40,
                                           0x49, 0x70, 0x7F, 0x80, 0xB0, 0xB5, 0xF9, 0xFF};

void check_windows(const char* bytes, std::size_t size) {
  for (std::size_t at = 0; at + 8 <= size; ++at) {
    const std::string_view window(bytes + at, 8);
    const auto ours = eight_digits(window.data());
    const auto theirs = digit_by_digit(window);
    if (!same(ours, theirs)) {
      fuzz::report_difference("eight_digits of " + json::quote(window), shown(ours), shown(theirs));
    }
  }
}

// The reader of ids: an optional "+", then digits, at most 4294967295.
void check_id(std::string_view text) {
  const auto ours = bridge::parse_u32(text);
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  auto theirs = digit_by_digit(digits);
  if (digits.empty() || theirs == past_32_bits) theirs.reset();
  if (!same(ours, theirs)) fuzz::report_difference("parse_u32 of " + json::quote(text), shown(ours), shown(theirs));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  // Read where libFuzzer put the input, so that reading past its end is
  // caught there.
  check_windows(text.data(), text.size());

  std::vector<char> mapped(size);
  for (std::size_t i = 0; i < size; ++i) {
    mapped[i] = static_cast<char>(data[i] < 0xF0 ? '0' + data[i] % 10 : near_digits[data[i] & 0x0F]);
  }
  check_windows(mapped.data(), mapped.size());

  for (std::size_t length = 0; length <= size && length <= 24; ++length) {
    check_id(text.substr(0, length));
    check_id(std::string_view(mapped.data(), length));
  }
  return 0;
}
