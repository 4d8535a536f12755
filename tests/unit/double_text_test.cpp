#include "common/double_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace corvanel {
namespace {

std::string library_text(double value, bool fixed) {
  char buffer[512];
  const auto written = fixed ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                             : std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

void expect_as_library(double value) {
  EXPECT_EQ(shortest_double_text(value), library_text(value, false)) << std::hexfloat << value;
  EXPECT_EQ(shortest_fixed_double_text(value), library_text(value, true)) << std::hexfloat << value;
}

double from_bits(std::uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The C++ library's own text is the reference, on each system the program
// is built for.
TEST(DoubleText, WritesWhatTheLibraryWrites) {
  const double limits[] = {
      0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 2.5, 1.25, 100.0, 123.456, 1e21, 1e22, 1e-7, 1e-6, 0.001, 0.0001, 1e15,
      1e16, 1e17, 9007199254740992.0, 9007199254740993.0, 5e-324, 2.2250738585072014e-308,
      std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), std::numeric_limits<double>::epsilon(),
      std::numeric_limits<double>::denorm_min(), 1.7976931348623157e308, 4.9406564584124654e-324, 0.3, 2.0 / 3.0,
      1e23, 8.41e21, 5e-5, 123456789012345680.0, 1.5, 800.0, 0.1 + 0.2,
  };
  for (const double value : limits) {
    expect_as_library(value);
    expect_as_library(-value);
  }
  // Every power of two and of ten the type has: where the spacing of
  // doubles, or the number of digits, changes.
  for (int power = -1074; power <= 1023; ++power) expect_as_library(std::ldexp(1.0, power));
  for (int power = -323; power <= 308; ++power) {
    const double value = std::pow(10.0, power);
    expect_as_library(value);
    expect_as_library(std::nextafter(value, 0.0));
    expect_as_library(std::nextafter(value, std::numeric_limits<double>::infinity()));
  }
  // Random bit patterns (every exponent alike) and short decimals (the
  // numbers pages send).
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    const double value = from_bits(random());
    if (std::isfinite(value)) expect_as_library(value);
  }
  for (int i = 0; i < 20000; ++i) {
    const double value = static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000) /
                         std::pow(10.0, static_cast<int>(random() % 9));
    expect_as_library(value);
  }
}

}  // namespace
}  // namespace corvanel
