/*
 * Pins down the JSON layer as exact text: what quote, write and Writer put out, what parse accepts
 * and how it sorts numbers, and how describe words a value for error messages. The tables stream
 * the input or a name into each check, so a failure tells which row broke. Text goes both ways:
 * Writer's output is handed to parse, and a parsed document is written back. The last test runs
 * parse inside a read, to show that neither disturbs the other.
 */
#include "common/json.h"

#include <gtest/gtest.h>

#include "common/json_reader.h"
#include "common/json_writer.h"

#include <limits>
#include <string>

namespace corvanel::json {
namespace {

TEST(JsonWrite, EscapesAsTheBridgeExpects) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // The control bytes need the length 3 given, because a std::string made from the bare literal
  // would end at its leading zero. Byte 7f, the slash and the line separator U+2028 stay as they
  // are; the lone FF isn't valid UTF-8 and turns into U+FFFD, the bytes EF BF BD.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"quote\" back\\slash", R"("quote\" back\\slash")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"h\xC3\xA9llo \xE2\x80\xA8", "\"h\xC3\xA9llo \xE2\x80\xA8\""},
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
      {"</script>", R"("</script>")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.input), c.expected) << c.input;
}

// Plain runs are passed over several bytes at a time: a byte that needs care
// is found wherever it falls in one, and the bytes around it that need none
// are kept as they are.
TEST(JsonWrite, FindsWhatNeedsEscapingAnywhereInALongRun) {
  struct Case {
    std::string byte;
    std::string written;
  };
  const Case cases[] = {
      {"\"", "\\\""},          {"\\", "\\\\"},         {std::string(1, '\0'), "\\u0000"},
      {"\x1f", "\\u001f"},       {"\n", "\\n"},            {"\xC3\xA9", "\xC3\xA9"},
      {"\xFF", "\xEF\xBF\xBD"}, {"\x7f", "\x7f"},          {" ", " "},
  };
  // 19 letters, so an input is 20 bytes, or 21 with the two-byte e-acute. Neither is a multiple of
  // 8 or 16, which leaves a tail after whole steps of those sizes.
  const std::string run = "abcdefghijklmnopqrs";
  for (const Case& c : cases) {
    // Runs up to and including run.size(), so the byte also goes after the last letter; substr(19)
    // is then empty and not an error.
    for (std::size_t at = 0; at <= run.size(); ++at) {
      const std::string input = run.substr(0, at) + c.byte + run.substr(at);
      EXPECT_EQ(quote(input), "\"" + run.substr(0, at) + c.written + run.substr(at) + "\"") << at << " " << c.written;
    }
  }
}

// The writer's text for each form of nesting and value, read back by the
// parser as the value meant.
TEST(JsonWriter, PlacesCommasAndEscapesAsWriteDoes) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  auto made = [](auto build) {
    Writer writer;
    build(writer);
    return std::move(writer).take();
  };
  // The builders never write a comma: Writer works out from the earlier calls where one belongs,
  // also after a nested end_array or end_object. raw_value puts its text in unchanged, and
  // unescaped_string lets the callback append to the output between the quotes. NaN has no JSON
  // form and comes out as null.
  const Case cases[] = {
      {"empty object", made([](Writer& w) { w.begin_object().end_object(); }), "{}"},
      {"empty array", made([](Writer& w) { w.begin_array().end_array(); }), "[]"},
      {"members of each kind",
       made([](Writer& w) {
         w.begin_object().key("s").value("a\"\n\x01").key("t").value(true).key("f").value(false);
         w.key("i").value(-7).key("u").value(std::uint32_t{4294967295u}).key("d").value(0.5).end_object();
       }),
       R"({"s":"a\"\n\u0001","t":true,"f":false,"i":-7,"u":4294967295,"d":0.5})"},
      {"nested objects and arrays",
       made([](Writer& w) {
         w.begin_object().key("a").begin_array().begin_object().key("x").value(1).end_object();
         w.begin_object().end_object().value("y").begin_array().end_array().end_array();
         w.key("b").begin_object().key("c").begin_array().value(1).value(2).end_array().end_object().end_object();
       }),
       R"({"a":[{"x":1},{},"y",[]],"b":{"c":[1,2]}})"},
      {"a value and an unescaped string",
       made([](Writer& w) {
         w.begin_array().value(Value(Array{Value(nullptr), Value("q")}));
         w.unescaped_string([](std::string& out) { out += "QUJD"; }).end_array();
       }),
       R"([[null,"q"],"QUJD"])"},
      {"a text written elsewhere",
       made([](Writer& w) { w.begin_object().key("id").value(1).key("params").raw_value(R"({"a":[]})").end_object(); }),
       R"({"id":1,"params":{"a":[]}})"},
      {"a key that needs escapes", object_of("k\"</script>", "v"), R"({"k\"</script>":"v"})"},
      {"not a number", object_of("n", std::numeric_limits<double>::quiet_NaN()), R"({"n":null})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, c.expected) << c.name;
    EXPECT_TRUE(parse(c.text).ok()) << c.name;
  }
}

TEST(JsonParse, KeepsOrderDuplicatesAndNumberKinds) {
  // 18446744073709551615 is 2^64-1, too large for a signed 64-bit integer, so it is kept as
  // unsigned. 1e2 counts as floating although its value is whole.
  auto parsed = parse(R"({"b":1,"a":-2,"b":18446744073709551615,"f":2.5,"e":1e2,"n":null,"s":"x"})");
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  const auto& object = parsed->as_object();
  ASSERT_EQ(object.size(), 7u);
  EXPECT_EQ(object[0].first, "b");
  EXPECT_EQ(object[2].first, "b");
  EXPECT_EQ(object[0].second.as_number().kind, Number::Kind::signed_integer);
  EXPECT_EQ(object[1].second.as_number().signed_value, -2);
  EXPECT_EQ(object[2].second.as_number().kind, Number::Kind::unsigned_integer);
  EXPECT_EQ(object[3].second.as_number().kind, Number::Kind::floating);
  EXPECT_EQ(object[4].second.as_number().kind, Number::Kind::floating);
  // Both b members come back in their places. The double from 1e2 is written as 100, without the
  // .0 that format_double puts after whole numbers.
  EXPECT_EQ(write(*parsed), R"({"b":1,"a":-2,"b":18446744073709551615,"f":2.5,"e":100,"n":null,"s":"x"})");
}

TEST(JsonParse, ReadsIntegersBeyond64BitsAsDoublesAndLeavesStringsAlone) {
  // Digits after an escaped quote in the key, and an escaped backslash before the closing quote of
  // the value, would mislead a scan that lost track of where strings end. In the array,
  // -9223372036854775809 is one below the smallest signed 64-bit integer.
  auto parsed = parse(R"({"\"100000000000000000000":"-100000000000000000000\\","n":[100000000000000000000,-9223372036854775809]})");
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  const auto& object = parsed->as_object();
  EXPECT_EQ(object[0].first, "\"100000000000000000000");
  EXPECT_EQ(object[0].second, Value("-100000000000000000000\\"));
  EXPECT_EQ(object[1].second, Value(Array{Number::of_double(1e20), Number::of_double(-9223372036854775809.0)}));
}

TEST(JsonParse, RefusesBadInputWithoutCrashing) {
  // Unclosed arrays nested 100000 deep: parse must return an error here and not run out of stack.
  const std::string deep(100000, '[');
  const std::string cases[] = {"", "{", "[1,]", "\"\xFF\"", deep, "nul", "{\"a\" 1}",
                               "[100000000000000000000,]", "[-]", "100000000000000000000x", "0100000000000000000000"};
  for (const auto& text : cases) EXPECT_FALSE(parse(text).ok()) << text.substr(0, 20);
}

TEST(JsonFormatDouble, ShortestFormWithoutExponent) {
  EXPECT_EQ(format_double(2.5), "2.5");
  EXPECT_EQ(format_double(5.0), "5.0");
  EXPECT_EQ(format_double(0.1), "0.1");
  EXPECT_EQ(format_double(-1e21), "-1000000000000000000000.0");
}

TEST(JsonDescribe, NamesValuesForErrorTextsAndCutsLongStringsAtACodePoint) {
  const std::string long_text = std::string(62, 'a') + "\xC3\xA9z";  // the limit falls inside the e-acute
  struct Case {
    const char* json;
    std::size_t limit;
    std::string description;
  };
  // 2^64 no longer fits an unsigned 64-bit integer and is described as floating point. With limit
  // 0 the empty string has nothing to cut, so no dots follow it.
  const Case cases[] = {
      {"null", 64, "null"},
      {"true", 64, "boolean `true`"},
      {"false", 64, "boolean `false`"},
      {"-5", 64, "integer `-5`"},
      {"18446744073709551615", 64, "integer `18446744073709551615`"},
      {"18446744073709551616", 64, "floating point `18446744073709551616.0`"},
      {"-100000000000000000000", 64, "floating point `-100000000000000000000.0`"},
      {"1.5", 64, "floating point `1.5`"},
      {"1e3", 64, "floating point `1000.0`"},
      {R"("x\"y")", 64, R"(string "x\"y")"},
      {"[1]", 64, "sequence"},
      {"{}", 64, "map"},
      {"\"\"", 0, R"(string "")"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(*parse(c.json), c.limit), c.description) << c.json;
  const Value long_value(long_text);
  EXPECT_EQ(describe(long_value), "string " + quote(long_text)) << "no limit by default";
  EXPECT_EQ(describe(long_value, long_text.size()), "string " + quote(long_text));
  // A cut at 63 bytes would split C3 from A9, so it moves back to 62; at 64 the e-acute fits whole
  // and only the z is dropped. The dots stand outside the closing quote.
  EXPECT_EQ(describe(long_value, 63), "string \"" + std::string(62, 'a') + "\"...");
  EXPECT_EQ(describe(long_value, 64), "string \"" + std::string(62, 'a') + "\xC3\xA9\"...");
}

// A read hands out views into the parsed document: a parse made while they
// are held, as a command handler may make, must leave them as they were.
TEST(JsonRead, ViewsOutliveAParseMadeDuringTheRead) {
  std::vector<std::string> seen;
  Value list;
  auto read = json::read(R"({"a":"first","b":[1,"two"],"a":"again"})", [&](const ValueView& root) {
    return root.for_each_member([&](std::string_view name, const ValueView& value) -> Result<void> {
      // Uses the same keys with other values and runs before the member's value is looked at, so
      // storage shared between the two parses would show up in the results.
      auto other = parse(R"({"a":"other","b":[3]})");
      if (!other) return std::move(other).error();
      if (name == "b") value.fill(list);
      else seen.emplace_back(value.as_string());
      return {};
    });
  });
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "again"}));
  EXPECT_EQ(list, Value(Array{Value(1), Value("two")}));

  for (const std::string_view bad : {"{", "[1,]", "nul"}) {
    auto failed = json::read(bad, [](const ValueView&) { return Result<void>{}; });
    ASSERT_FALSE(failed) << bad;
    EXPECT_EQ(failed.error().message, parse(bad).error().message) << bad;
  }
}

}  // namespace
}  // namespace corvanel::json
