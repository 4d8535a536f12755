// The number writer against std::to_chars, whose shortest round-trip text it
// stands in for: both of its forms must be exactly the library's, the same
// digits, exponent and spelling ("1e+16", "-0", "0.001", "1e-04", "5e-324",
// "123456789012345680": whichever of the fixed and scientific texts is
// shorter, fixed on a tie), and each must read back as the same bits. The
// doubles come from the input eight bytes at a time; a shorter tail fills
// the top bytes of one more, which gives the short binary fractions (0.5, 3,
// 2^60) that random bit patterns seldom make; and an input that is itself a
// decimal text gives the double it reads as, and the two on either side.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "common/double_text.h"
#include "difference.h"
#include "fuzz_input.h"

using namespace corvanel;

namespace {

std::string described(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a (bits %016llx)", value,
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
  return text;
}

std::string library_text(double value, bool fixed) {
  // The longest fixed text, of the largest double, is 309 digits and a sign.
  char text[512];
  const auto written = fixed ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                             : std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

void expect_reads_back(const std::string& text, double value) {
  double back = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
  if (read.ec != std::errc{} || read.ptr != text.data() + text.size() ||
      std::bit_cast<std::uint64_t>(back) != std::bit_cast<std::uint64_t>(value)) {
    fuzz::report_difference("text of " + described(value) + " reads back as another double", text,
                            read.ec == std::errc{} ? described(back) : "no number");
  }
}

void check(double value) {
  // The writer takes finite values only; its callers write the others
  // themselves (json::write as null).
  if (!std::isfinite(value)) return;
  const std::string shortest = shortest_double_text(value);
  if (const std::string expected = library_text(value, false); shortest != expected) {
    fuzz::report_difference("shortest text of " + described(value), shortest, expected);
  }
  const std::string fixed = shortest_fixed_double_text(value);
  if (const std::string expected = library_text(value, true); fixed != expected) {
    fuzz::report_difference("fixed text of " + described(value), fixed, expected);
  }
  expect_reads_back(shortest, value);
  expect_reads_back(fixed, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, data + at, sizeof bits);
    check(std::bit_cast<double>(bits));
  }
  if (at < size) {
    std::uint64_t bits = 0;
    for (std::size_t i = at; i < size; ++i) bits = bits << 8 | data[i];
    check(std::bit_cast<double>(bits << 8 * (8 - (size - at))));
  }

  const std::string_view text = fuzz::as_text(data, size);
  double value = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  if (read.ec == std::errc{} && read.ptr == text.data() + text.size()) {
    check(value);
    check(std::nextafter(value, -std::numeric_limits<double>::infinity()));
    check(std::nextafter(value, std::numeric_limits<double>::infinity()));
  }
  return 0;
}
