/*
 * Reads a version text from left to right into three 64-bit numbers and two identifier lists,
 * writes it back as text, and orders two versions. One index moves through the text: read_number
 * leaves it just past the digits, so that parse_semantic_version can test the separator there. A
 * failed step ends parsing with an error that quotes the whole text. The ordering helpers lean on
 * the parser's checks, as they assume non-empty identifiers and numbers without leading zeros.
 */
#include "config/semantic_version.h"

#include <charconv>

namespace corvanel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Error version_error(std::string_view text, std::string_view reason) {
  return make_error("invalid version `" + std::string(text) + "`: " + std::string(reason));
}

// Reads one numeric component; advances `at` past it.
Result<std::uint64_t> read_number(std::string_view text, std::size_t& at, std::string_view component) {
  const std::size_t start = at;
  while (at < text.size() && is_digit(text[at])) ++at;
  if (at == start) return version_error(text, "expected the " + std::string(component) + " number");
  // The length test lets a lone "0" through, while "01" is refused.
  if (at - start > 1 && text[start] == '0') {
    return version_error(text, "the " + std::string(component) + " number has a leading zero");
  }
  std::uint64_t value = 0;
  // The range holds nothing but digits by now, so what can still fail is the size:
  // 18446744073709551615 fits, one more does not.
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + at, value);
  if (error != std::errc() || end != text.data() + at) {
    return version_error(text, "the " + std::string(component) + " number is too large");
  }
  return value;
}

// Checks a dot-separated identifier list; numeric identifiers may not have a
// leading zero when `numeric_rule` is set (pre-release only).
Result<void> check_identifiers(std::string_view text, std::string_view list, std::string_view what,
                               bool numeric_rule) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = list.find('.', start);
    // Without a further dot the length is npos, which substr cuts to the end of the list. An empty
    // list, or a trailing dot as in "rc.", gives an empty identifier here and is refused.
    const std::string_view identifier = list.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (identifier.empty()) return version_error(text, "empty " + std::string(what) + " identifier");
    bool numeric = true;
    for (char c : identifier) {
      if (!is_identifier_char(c)) {
        return version_error(text, "invalid character in " + std::string(what) + " identifier");
      }
      numeric = numeric && is_digit(c);
    }
    // With the rule on, "rc.01" is refused but "rc.0" and "rc.01a" pass, the last because a letter
    // makes the identifier a word.
    if (numeric_rule && numeric && identifier.size() > 1 && identifier[0] == '0') {
      return version_error(text, "numeric " + std::string(what) + " identifier has a leading zero");
    }
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
}

}  // namespace

std::string SemanticVersion::to_string() const {
  std::string text = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  if (!pre_release.empty()) text += '-' + pre_release;
  if (!build_metadata.empty()) text += '+' + build_metadata;
  return text;
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (text.empty()) return version_error(text, "empty version");
  SemanticVersion version;
  std::size_t at = 0;
  std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  const std::string_view names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at >= text.size() || text[at] != '.') {
        return version_error(text, "expected '.' before the " + std::string(names[i]) + " number");
      }
      ++at;
    }
    auto number = read_number(text, at, names[i]);
    if (!number) return std::move(number).error();
    *parts[i] = *number;
  }
  // The '+' is looked for before the '-' because build identifiers may hold hyphens: in
  // "1.2.3+a-b" the part before the '+' ends at the patch number, so no pre-release is read.
  const std::size_t plus = text.find('+', at);
  const std::string_view before_build = text.substr(0, plus);
  if (at < before_build.size()) {
    if (text[at] != '-') return version_error(text, "unexpected character after the patch number");
    const std::string_view pre = before_build.substr(at + 1);
    if (auto checked = check_identifiers(text, pre, "pre-release", true); !checked) {
      return std::move(checked).error();
    }
    version.pre_release = std::string(pre);
  }
  if (plus != std::string_view::npos) {
    // The split is at the first '+', so a second one lands in this list and fails the character
    // check.
    const std::string_view build = text.substr(plus + 1);
    if (auto checked = check_identifiers(text, build, "build", false); !checked) {
      return std::move(checked).error();
    }
    version.build_metadata = std::string(build);
  }
  return version;
}

namespace {

bool all_digits(std::string_view identifier) {
  for (const char c : identifier) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// Moves the index past the identifier and its dot. After the last identifier it becomes size + 1,
// not size, so callers loop while it is at most size: "rc.1" gives "rc" and 3, then "1" and 5.
std::string_view next_identifier(std::string_view list, std::size_t& at) {
  const std::size_t dot = list.find('.', at);
  const std::string_view identifier = list.substr(at, dot == std::string_view::npos ? dot : dot - at);
  at = dot == std::string_view::npos ? list.size() + 1 : dot + 1;
  return identifier;
}

std::strong_ordering identifier_order(std::string_view one, std::string_view other) {
  const bool one_numeric = all_digits(one);
  const bool other_numeric = all_digits(other);
  if (one_numeric && other_numeric) {
    // No leading zeros: the longer number is the larger one, and numbers of
    // one length compare as their digits do, at any length.
    if (one.size() != other.size()) return one.size() <=> other.size();
    return one.compare(other) <=> 0;
  }
  if (one_numeric != other_numeric) return one_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return one.compare(other) <=> 0;
}

std::strong_ordering pre_release_order(std::string_view one, std::string_view other) {
  // A release comes after its pre-releases.
  if (one.empty() || other.empty()) return one.empty() <=> other.empty();
  std::size_t at_one = 0;
  std::size_t at_other = 0;
  while (at_one <= one.size() && at_other <= other.size()) {
    // The two calls may run in either order, which is harmless as each moves its own index.
    const auto order = identifier_order(next_identifier(one, at_one), next_identifier(other, at_other));
    if (order != 0) return order;
  }
  // All shared identifiers were equal, so the list with some left is the larger: for "rc" against
  // "rc.1" this is false <=> true, which is less.
  return (at_one <= one.size()) <=> (at_other <= other.size());
}

}  // namespace

std::strong_ordering precedence(const SemanticVersion& one, const SemanticVersion& other) {
  if (const auto order = one.major <=> other.major; order != 0) return order;
  if (const auto order = one.minor <=> other.minor; order != 0) return order;
  if (const auto order = one.patch <=> other.patch; order != 0) return order;
  return pre_release_order(one.pre_release, other.pre_release);
}

}  // namespace corvanel
