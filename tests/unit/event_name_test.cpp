#include "bridge/events/event_name.h"

#include <gtest/gtest.h>

#include <string>

namespace corvanel::bridge {
namespace {

TEST(EventName, LettersDigitsOfAnyScriptAndFourMarks) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"app://state-changed/1", true},
      {"bridge://drag-enter", true},
      {"snake_case:Name-9", true},
      {"h\xC3\xA9llo", true},                  // é, a letter
      {"\xE6\x97\xA5\xE6\x9C\xAC", true},      // CJK letters
      {"\xD9\xA1\xD9\xA2", true},              // Arabic-Indic digits (Nd)
      {"\xE2\x85\xA7", true},                  // Roman numeral eight (Nl)
      {"\xC2\xBD", true},                      // one half (No)
      {"\xF0\x9D\x90\x80", true},              // mathematical bold A, outside the BMP
      {"a b", false},
      {"a.b", false},
      {"a'b", false},
      {"a\"b", false},
      {"a\\b", false},
      {"a\nb", false},
      {"a;b", false},
      {"\xE2\x80\xA8", false},                 // line separator
      {"\xC2\xA0", false},                     // no-break space
      {"\xF0\x9F\x98\x80", false},             // an emoji is a symbol
      {"\xCC\x81", false},                     // a combining mark alone
      {"bad\xFF", false},
      {"\xC3", false},                         // truncated sequence
      {"\xC0\xAF", false},                     // overlong "/"
      {"\xED\xA0\x80", false},                 // a surrogate
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_event_name(c.name), c.valid) << c.name;
}

TEST(EventName, HostSideErrorQuotesTheName) {
  EXPECT_EQ(invalid_event_name_error("a b").message,
            "only alphanumeric, '-', '/', ':', '_' permitted for event names: \"a b\"");
  EXPECT_EQ(invalid_event_name_error("x\"y").message,
            "only alphanumeric, '-', '/', ':', '_' permitted for event names: \"x\\\"y\"");
}

}  // namespace
}  // namespace corvanel::bridge
