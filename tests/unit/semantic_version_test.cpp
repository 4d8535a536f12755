/*
 * Checks the parsing, printing and ordering of version strings. Good texts go through
 * parse_semantic_version and have their fields and printed form compared, while bad ones must give
 * an exact error text. The ordering test parses a list written in ascending order and runs
 * precedence over its pairs.
 */
#include "config/semantic_version.h"

#include <gtest/gtest.h>

namespace corvanel {
namespace {

TEST(SemanticVersion, ParsesTheStrictForm) {
  // The last entry is 2^64 - 1, the largest major number that fits in 64 bits; the list of refused
  // texts holds the next one up.
  const std::pair<std::string, SemanticVersion> good[] = {
      {"0.1.0", {0, 1, 0, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0+build.5", {1, 0, 0, "", "build.5"}},
      {"1.0.0-rc-1.0+exp.sha.5114f85", {1, 0, 0, "rc-1.0", "exp.sha.5114f85"}},
      {"1.0.0+001", {1, 0, 0, "", "001"}},  // build identifiers may have leading zeros
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
  };
  for (const auto& [text, expected] : good) {
    auto parsed = parse_semantic_version(text);
    ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error().message;
    EXPECT_EQ(*parsed, expected) << text;
    // Printing must give back the input, including build metadata with its leading zeros.
    EXPECT_EQ(parsed->to_string(), text);
  }
}

TEST(SemanticVersion, RefusesEverythingElseWithAReason) {
  // Each message quotes the whole input, then gives the reason. Leading zeros matter in a numeric
  // pre-release identifier but not in build metadata: -01 is refused here, while +001 is accepted
  // above.
  const std::pair<std::string, std::string> bad[] = {
      {"", "invalid version ``: empty version"},
      {"1.0", "invalid version `1.0`: expected '.' before the patch number"},
      {"1.0.0.0", "invalid version `1.0.0.0`: unexpected character after the patch number"},
      {"01.0.0", "invalid version `01.0.0`: the major number has a leading zero"},
      {"1.x.0", "invalid version `1.x.0`: expected the minor number"},
      {"v1.0.0", "invalid version `v1.0.0`: expected the major number"},
      {"1.0.0-", "invalid version `1.0.0-`: empty pre-release identifier"},
      {"1.0.0-a..b", "invalid version `1.0.0-a..b`: empty pre-release identifier"},
      {"1.0.0-01", "invalid version `1.0.0-01`: numeric pre-release identifier has a leading zero"},
      {"1.0.0-a_b", "invalid version `1.0.0-a_b`: invalid character in pre-release identifier"},
      {"1.0.0+", "invalid version `1.0.0+`: empty build identifier"},
      {"1.0.0+a+b", "invalid version `1.0.0+a+b`: invalid character in build identifier"},
      {"18446744073709551616.0.0", "invalid version `18446744073709551616.0.0`: the major number is too large"},
  };
  for (const auto& [text, expected] : bad) {
    auto parsed = parse_semantic_version(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error().message, expected);
  }
}

// The precedence list of the semantic versioning rules, in order, with
// numbers past 64 bits in a pre-release and build metadata that does not
// count.
TEST(SemanticVersion, PrecedenceFollowsTheRules) {
  // Numeric identifiers compare as numbers: beta.2 comes before beta.11, although as text 11 would
  // sort first. The two long rc numbers have 20 and 21 digits, so neither fits in 64 bits.
  const std::string ascending[] = {"1.0.0-alpha",
                                   "1.0.0-alpha.1",
                                   "1.0.0-alpha.beta",
                                   "1.0.0-beta",
                                   "1.0.0-beta.2",
                                   "1.0.0-beta.11",
                                   "1.0.0-rc.1",
                                   "1.0.0-rc.99999999999999999999",
                                   "1.0.0-rc.100000000000000000000",
                                   "1.0.0",
                                   "1.0.1",
                                   "1.1.0",
                                   "2.0.0",
                                   "10.0.0"};
  for (std::size_t one = 0; one < std::size(ascending); ++one) {
    for (std::size_t other = 0; other < std::size(ascending); ++other) {
      const auto first = parse_semantic_version(ascending[one]);
      const auto second = parse_semantic_version(ascending[other]);
      ASSERT_TRUE(first.ok() && second.ok()) << ascending[one] << " " << ascending[other];
      // The index order is the expected answer: beta.2 at 4 against beta.11 at 5 must be less, the
      // swapped pair greater, and an entry against itself equal.
      EXPECT_EQ(precedence(*first, *second), one <=> other) << ascending[one] << " against " << ascending[other];
    }
  }
  const auto plain = parse_semantic_version("1.2.3");
  const auto built = parse_semantic_version("1.2.3+build.7");
  EXPECT_EQ(precedence(*plain, *built), std::strong_ordering::equal);
}

}  // namespace
}  // namespace corvanel
