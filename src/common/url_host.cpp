/*
 * Turns the host text of a URL into one canonical spelling, or an error. Control enters at
 * parse_host, which sends bracketed text to the IPv6 code, hosts of non-special schemes to the
 * opaque path and the rest to parse_domain. A domain is decoded, lowered and checked before its
 * last label decides whether it is really an IPv4 address. Addresses become numbers and are then
 * written back out, so different spellings of one address end as the same string. The functions
 * share no state and pass everything through arguments and results.
 */
#include "common/url_host.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/hex.h"
#include "common/percent_encoding.h"
#include "common/url.h"

namespace corvanel::url_detail {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Bytes that end or split a URL's parts, so no host may hold them.
bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Applied after percent-decoding, so a '%' found here is a literal one, as left by "%25", and is
// refused.
bool is_forbidden_domain_byte(unsigned char c) {
  return is_forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// The parts are views into text, which must outlive them. The result is never empty: "" gives one
// empty part and "1.2." gives "1", "2" and "", so callers may use back() unchecked.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// One part of an IPv4 address: decimal, "0x" hex, or octal with a leading
// zero. Values beyond 32 bits saturate: every caller refuses them anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    // "0x" with nothing after it leaves no digits and so counts as zero.
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    // A lone "0" stays decimal. "010" is 8, while "08" fails because 8 is no octal digit.
    radix = 8;
    text.remove_prefix(1);
  }
  // The cap lies above every 32-bit value, yet is small enough that multiplying it by 16 and
  // adding a digit cannot overflow 64 bits.
  constexpr std::uint64_t saturated = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (char c : text) {
    unsigned digit = 0;
    if (radix == 16 && hex::is_digit(c)) {
      digit = static_cast<unsigned>(hex::digit_value(c));
    } else if (radix != 16 && c >= '0' && c < static_cast<char>('0' + radix)) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    value = std::min(value * radix + digit, saturated);
  }
  return value;
}

// A domain whose last label is a number is meant as an IPv4 address, and
// then has to be a valid one.
bool ends_in_a_number(std::string_view domain) {
  // The last label, or the one before it when the domain ends in a dot.
  if (domain.ends_with('.')) domain.remove_suffix(1);
  // Without a dot, rfind gives npos, and adding 1 wraps to 0, so the whole domain is the last
  // label.
  const std::string_view last = domain.substr(domain.rfind('.') + 1);
  // Tested apart from the number parser, which refuses "09" as bad octal. Such a label still
  // counts as a number, so "a.09" becomes an IPv4 error rather than a domain.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

// Decodes a Punycode label (the part after "xn--") only to learn whether it
// is well formed; the ASCII form is what the host keeps. Whether the decoded
// code points are allowed in a domain would need the IDNA tables, so that is
// not checked.
bool is_valid_punycode(std::string_view text) {
  constexpr std::uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
  constexpr std::uint32_t max_value = 0x7FFFFFFF;
  // n is the code point to insert next, i the position to insert it at, and bias tunes the digit
  // thresholds. For "bcher-kva", length starts at 5 and "kva" decodes to i = 745. With 6 points
  // after the insertion, n becomes 128 + 745 / 6 = 252 and the position 745 % 6 = 1, which is
  // "bücher".
  std::uint32_t n = 128, i = 0, bias = 72;
  std::uint32_t length = 0;
  std::size_t in = 0;
  // A delimiter in first place is consumed too ("xn---abc"), as browsers'
  // decoders do: refusing a host the web view accepts would break its pages.
  if (auto delimiter = text.rfind('-'); delimiter != std::string_view::npos) {
    length = static_cast<std::uint32_t>(delimiter);
    in = delimiter + 1;
  }
  // Computes the next bias from the distance just decoded. The first distance is damped much
  // harder than later ones, since it includes the jump up from ASCII.
  auto adapt = [](std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((base - tmin) * tmax) / 2) {
      delta /= base - tmin;
      k += base;
    }
    return k + (base - tmin + 1) * delta / (delta + skew);
  };
  while (in < text.size()) {
    std::uint32_t old_i = i, w = 1;
    // Reads one variable-length number, least significant digit first. A digit below the threshold
    // t ends it, so input that runs out before such a digit is malformed.
    for (std::uint32_t k = base;; k += base) {
      if (in >= text.size()) return false;
      char c = text[in++];
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0' + 26);
      else if (c >= 'a' && c <= 'z') digit = static_cast<std::uint32_t>(c - 'a');
      else if (c >= 'A' && c <= 'Z') digit = static_cast<std::uint32_t>(c - 'A');
      else return false;
      // Divides before multiplying, so the check itself cannot overflow and i stays within
      // max_value.
      if (digit > (max_value - i) / w) return false;
      i += digit * w;
      std::uint32_t t = k <= bias ? tmin : (k >= bias + tmax ? tmax : k - bias);
      if (digit < t) break;
      if (w > max_value / (base - t)) return false;
      w *= base - t;
    }
    ++length;
    bias = adapt(i - old_i, length, old_i == 0);
    // Each full round over the length positions moves on to the next code point, and the remainder
    // is the position.
    if (i / length > max_value - n) return false;
    n += i / length;
    i %= length;
    // Surrogates and values past the end of Unicode are not characters.
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
    ++i;
  }
  return true;
}

Result<std::uint32_t> parse_ipv4(std::string_view input) {
  auto invalid = [&input] { return make_error("invalid IPv4 address \"" + std::string(input) + "\""); };
  auto parts = split_on_dots(input);
  // One trailing dot is allowed. The size test keeps the single empty part of an empty input,
  // which the number parser then refuses.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return invalid();
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return invalid();
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return invalid();
  }
  // The last part fills every byte the others left.
  const std::size_t free_bytes = 5 - numbers.size();
  // There are one to four numbers, so four to one bytes are free. "1.2.3" leaves two bytes for the
  // 3 and gives 1.2.0.3. The shift is done in 64 bits because a lone number has a limit of 2^32.
  if (numbers.back() >= (std::uint64_t{1} << (8 * free_bytes))) return invalid();
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  auto invalid = [&input] { return make_error("invalid IPv6 address \"" + std::string(input) + "\""); };
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // Reads past the end give a NUL, which matches none of the characters tested for.
  auto at = [&input](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  const auto end = input.size();

  if (at(p) == ':') {
    if (at(p + 1) != ':') return invalid();
    p += 2;
    // The "::" takes one piece itself, and compress marks the piece after it. That piece stays
    // zero from the array's initialization.
    compress = ++piece;
  }
  while (p < end) {
    if (piece == 8) return invalid();
    if (input[p] == ':') {
      // A second "::" would make the split of zero pieces ambiguous. The colon seen here is the
      // second of a pair, because the first was consumed after the previous piece.
      if (compress) return invalid();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && p < end && hex::is_digit(input[p])) {
      value = value * 16 + static_cast<unsigned>(hex::digit_value(input[p]));
      ++p;
      ++length;
    }
    if (p < end && input[p] == '.') {
      // An IPv4 address in the last 32 bits.
      if (length == 0) return invalid();
      // Goes back over the digits read as hex, so they can be read again as decimal.
      p -= length;
      if (piece > 6) return invalid();
      int numbers_seen = 0;
      while (p < end) {
        std::optional<unsigned> v4_piece;
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) ++p;
          else return invalid();
        }
        if (!is_digit(at(p))) return invalid();
        while (p < end && is_digit(input[p])) {
          auto digit = static_cast<unsigned>(input[p] - '0');
          // A digit after a zero is refused, so "01" is no IPv4 number here, unlike in parse_ipv4.
          if (!v4_piece) v4_piece = digit;
          else if (*v4_piece == 0) return invalid();
          else v4_piece = *v4_piece * 10 + digit;
          if (*v4_piece > 255) return invalid();
          ++p;
        }
        // Two decimal numbers share one piece: 192.168 gives 192 * 256 + 168 = 0xC0A8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return invalid();
      break;
    }
    if (p < end && input[p] == ':') {
      ++p;
      // A single colon at the end is refused, but "1::" passes because its second colon is still
      // unread.
      if (p == end) return invalid();
    } else if (p < end) {
      return invalid();
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Moves the pieces read after "::" to the end and leaves zeros in the gap. For "1::2",
    // compress is 2 and piece 3, so one swap carries the 2 from index 2 to index 7.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return invalid();
  }
  return address;
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift > 0) out.push_back('.');
  }
  return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces becomes "::".
  std::optional<std::size_t> compress;
  // Starting at 1 keeps a lone zero piece from being compressed, and the strict comparison below
  // keeps the first of equally long runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (compress && i == *compress) {
      // The piece before the run has already written its colon, so one more completes "::". Only a
      // run at the start needs both.
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::uint16_t piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned nibble = (piece >> shift) & 0xFu;
      // Leading zeros are dropped, but the last digit is written even when zero, so a zero piece
      // prints as "0".
      if (nibble != 0 || started || shift == 0) {
        out.push_back(hex::lower_digits[nibble]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// Nothing is decoded or lowered here, and '%' is not forbidden, so existing escapes stay as
// written.
Result<std::string> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_byte(static_cast<unsigned char>(c))) {
      return make_error("invalid host: forbidden character in \"" + std::string(input) + "\"");
    }
  }
  return percent_encode(input, PercentEncodeSet::c0_control);
}

Result<std::string> parse_domain(std::string_view input) {
  // Decoding comes first so that the checks see the real bytes: "a%2Fb" becomes "a/b" and is
  // refused.
  std::string domain = percent_decode(input);
  if (std::any_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return make_error(std::string(url_error::idna_unsupported));
  }
  // Must run before the search for "xn--", which matches lower case only.
  std::transform(domain.begin(), domain.end(), domain.begin(), to_lower);
  // Labels are split out only for a domain that has a Punycode one.
  if (domain.find("xn--") != std::string::npos) {
    for (std::string_view label : split_on_dots(domain)) {
      if (label.starts_with("xn--") && !is_valid_punycode(label.substr(4))) {
        return make_error("invalid host: malformed Punycode label \"" + std::string(label) + "\"");
      }
    }
  }
  if (domain.empty()) return make_error("invalid host: empty");
  for (char c : domain) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) {
      return make_error("invalid host: forbidden character in \"" + domain + "\"");
    }
  }
  if (ends_in_a_number(domain)) {
    auto address = parse_ipv4(domain);
    if (!address) return address.error();
    return serialize_ipv4(*address);
  }
  return domain;
}

}  // namespace

Result<std::string> parse_host(std::string_view input, bool special) {
  // Tested before special, so IPv6 addresses work for every scheme.
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) {
      return make_error("invalid IPv6 address \"" + std::string(input) + "\": missing ']'");
    }
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return address.error();
    return serialize_ipv6(*address);
  }
  if (!special) return parse_opaque_host(input);
  return parse_domain(input);
}

}  // namespace corvanel::url_detail
