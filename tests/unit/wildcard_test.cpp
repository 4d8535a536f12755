/*
 * Checks wildcard patterns in two steps: a pattern is compiled, which can fail, and the compiled
 * form is then matched against a whole text. One table covers matching, the other the patterns
 * that compilation must refuse.
 */
#include "common/wildcard.h"

#include <gtest/gtest.h>

namespace corvanel {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(WildcardPattern, MatchesWholeTextCaseSensitively) {
  // "a*b*c" against "abcabc" needs a star to give way: stopping at the first "c" would leave "abc"
  // over, so the second star takes "cab". A "]" directly after "[" or "[!" is a member of the set,
  // not its end.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"", "", true},
      {"*", "", true},
      {"*", "any/thing at all", true},
      {"http://*", "http://a/b/c?d#e", true},
      {"http://*", "HTTP://a", false},
      {"http://*", "http:/", false},
      {"https://*", "https://", true},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"?", "\xC3\xA9", true},  // one character, two bytes
      {"??", "\xC3\xA9", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcabc", true},
      {"a*b*c", "acb", false},
      {"*a*a", "aaaa", true},
      {"**x", "yyx", true},
      {"win[0-9]", "win7", true},
      {"win[0-9]", "winx", false},
      {"win[!0-9]", "winx", true},
      {"win[!0-9]", "win7", false},
      {"[a-cx]", "b", true},
      {"[a-cx]", "x", true},
      {"[a-cx]", "d", false},
      {"[]a]", "]", true},
      {"[!]a]", "b", true},
      {"[!]a]", "]", false},
      {"[a-]", "-", true},
      {"mailto:*", "mailto:someone@example.com", true},
      {"mailto:*", "MAILTO:someone", false},
  };
  for (const Case& c : cases) {
    Result<WildcardPattern> pattern = WildcardPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern;
    EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern << " against " << c.text;
  }
}

TEST(WildcardPattern, RefusesMalformedBrackets) {
  // "[]" and "[!]" count as unclosed, because their "]" is taken as a member. "[z-a]" runs
  // backwards.
  for (const char* bad : {"[abc", "x[", "[]", "[!]", "[z-a]"}) {
    EXPECT_FALSE(WildcardPattern::compile(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace corvanel
