#include "common/double_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace corvanel {
namespace {

// A decimal: the significant digits (no leading or trailing zero) and the
// power of ten of the first one.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

double read_back(const Decimal& decimal) {
  const int last_power = decimal.exponent - static_cast<int>(decimal.digits.size()) + 1;
  const std::string text = decimal.digits + "e" + std::to_string(last_power);
  // The C++ library's reading is correctly rounded on every system; the C
  // library's is not on all of them.
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

void trim_trailing_zeros(Decimal& decimal) {
  while (decimal.digits.size() > 1 && decimal.digits.back() == '0') decimal.digits.pop_back();
}

// The closest decimal of `precision` digits, correctly rounded.
Decimal rounded(double magnitude, int precision) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", precision - 1, magnitude);
  Decimal out;
  const std::string_view written(text);
  const std::size_t e = written.find('e');
  // Whatever the locale makes the decimal point, only digits are kept.
  for (std::size_t i = 0; i < e; ++i) {
    if (written[i] >= '0' && written[i] <= '9') out.digits += written[i];
  }
  std::from_chars(written.data() + e + (written[e + 1] == '+' ? 2 : 1), written.data() + written.size(), out.exponent);
  return out;
}

// The decimal of as many digits one unit in the last place further from
// zero (up) or nearer to it.
Decimal neighbour(Decimal decimal, bool up) {
  std::string& digits = decimal.digits;
  if (up) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++decimal.exponent;
    } else {
      ++digits[i - 1];
    }
  } else {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '0') digits[--i] = '9';
    --digits[i - 1];
    if (digits.front() == '0') {
      digits.erase(digits.begin());
      digits.push_back('9');
      --decimal.exponent;
    }
  }
  return decimal;
}

// The fewest digits that read back as the magnitude; of those, the closest
// to it. The closest decimal of each length is tried first, then the one
// next to it on the magnitude's other side: no other decimal of that length
// can lie nearer.
Decimal shortest(double magnitude) {
  for (int precision = 1;; ++precision) {
    Decimal candidate = rounded(magnitude, precision);
    const double back = read_back(candidate);
    if (back == magnitude) {
      trim_trailing_zeros(candidate);
      return candidate;
    }
    Decimal other = neighbour(candidate, back < magnitude);
    if (read_back(other) == magnitude) {
      trim_trailing_zeros(other);
      return other;
    }
  }
}

std::string fixed_text(const Decimal& decimal, double magnitude) {
  const std::string& digits = decimal.digits;
  const int count = static_cast<int>(digits.size());
  if (decimal.exponent < 0) return "0." + std::string(static_cast<std::size_t>(-decimal.exponent - 1), '0') + digits;
  if (count <= decimal.exponent + 1) {
    // A whole number is written with all its digits, exactly, as the C++
    // library does: 2^55 is 36028797018963968, not 36028797018963970.
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", magnitude);
    return text;
  }
  std::string text = digits;
  text.insert(static_cast<std::size_t>(decimal.exponent + 1), 1, '.');
  return text;
}

std::string scientific_text(const Decimal& decimal) {
  std::string text(1, decimal.digits.front());
  if (decimal.digits.size() > 1) text += "." + decimal.digits.substr(1);
  text += decimal.exponent < 0 ? "e-" : "e+";
  const int power = std::abs(decimal.exponent);
  if (power < 10) text += '0';
  text += std::to_string(power);
  return text;
}

std::string signed_text(double value, bool fixed_only) {
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0) return sign + "0";
  const Decimal decimal = shortest(std::fabs(value));
  std::string fixed = fixed_text(decimal, std::fabs(value));
  if (fixed_only) return sign + fixed;
  std::string scientific = scientific_text(decimal);
  return sign + (scientific.size() < fixed.size() ? scientific : fixed);
}

}  // namespace

std::string shortest_double_text(double value) { return signed_text(value, false); }

std::string shortest_fixed_double_text(double value) { return signed_text(value, true); }

}  // namespace corvanel
