#include "common/utf8_lossy.h"

#include <gtest/gtest.h>

#include <string>

namespace corvanel {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},          // a whole three-byte sequence
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // and a four-byte one
      {"\xE2\x82", "\xEF\xBF\xBD"},              // truncated: one replacement
      {"\xE2\x82x", "\xEF\xBF\xBDx"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: each byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\x80", "\xEF\xBF\xBD"},
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},                   // cut short at the end: one replacement
      {"\xF5\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},             // bytes that never start a sequence
      {std::string("a\0b", 3), std::string("a\0b", 3)},   // NUL is a character like any other
      {"ab\xE2\x82\xAC" "cd\x80" "ef", "ab\xE2\x82\xAC" "cd\xEF\xBF\xBD" "ef"},  // runs of ASCII between
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace corvanel
