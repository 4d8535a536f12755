#include "common/json_short_document.h"

#include <gtest/gtest.h>

#include <string>

#include "common/json.h"
#include "common/json_document.h"
#include "common/json_reader.h"
#include "common/json_string_bytes.h"

namespace corvanel::json {
namespace {

bool taken_short(std::string_view text) {
  detail::ShortDocumentLease document;
  return document.get().parse(text);
}

Result<Value> document_parse(std::string_view text) {
  detail::ParserLease parser(text.size());
  std::string widened;
  auto root = detail::parse_root(parser.get(), text, widened);
  if (!root) return std::move(root).error();
  return detail::value_of(*root);
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each text is either taken by the short parser or left to the document
// parser; either way, parsing it gives what the document parser alone gives,
// value or error.
TEST(JsonShortDocument, TakesThePlainFormsAndLeavesTheRest) {
  struct Case {
    std::string text;
    bool taken;
  };
  const Case cases[] = {
      {R"({"cmd":"greet","callback":123456789,"error":987654321,"payload":{"name":"World"}})", true},
      {" {\t\"a\" :\n[ 1 , -2 , true , false , null , \"x\" ] ,\r\"b\" : { } , \"c\" : [ ] } ", true},
      {R"("plain")", true},
      {"0", true},
      {"-7", true},
      {"12345678", true},
      {"123456789", true},
      {"123456789012345678", true},
      {"-123456789012345678", true},
      {R"("q\" b\\ s\/ \b\f\n\r\t end")", true},
      {R"({"k\"ey":1})", true},
      {"\"h\xC3\xA9llo \xE2\x9C\x93\"", true},
      {R"({"a":1,"a":2})", true},
      {nested(64), true},
      // Left to the document parser: other numbers, \u escapes, deeper
      // nesting, long texts, and everything it refuses.
      {"1.5", false},
      {"1e3", false},
      {"-0", false},
      {"01", false},
      {"-", false},
      {"1234567890123456789", false},
      {"12345678901234567890123", false},
      {"1234567a", false},
      {R"("\u0041")", false},
      {R"("\q")", false},
      {nested(65), false},
      {"\"" + std::string(detail::short_text_limit, 'a') + "\"", false},
      {"\"bad\x01\"", false},
      {"\"bad \xFF byte\"", false},
      {"\"lone \xC3\"", false},
      {"tru", false},
      {"truex", false},
      {"nul", false},
      {"[1,]", false},
      {R"({"a":1,})", false},
      {R"({"a" 1})", false},
      {"{a:1}", false},
      {"[1 2]", false},
      {"{} x", false},
      {"", false},
      {"   ", false},
      {R"("unterminated)", false},
      {"[1", false},
      {R"({"a":1)", false},
      {std::string("[1]\0", 4), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(taken_short(c.text), c.taken) << c.text;
    const auto parsed = parse(c.text);
    const auto expected = document_parse(c.text);
    ASSERT_EQ(parsed.ok(), expected.ok()) << c.text;
    if (expected) {
      EXPECT_EQ(*parsed, *expected) << c.text;
    } else {
      EXPECT_EQ(parsed.error().message, expected.error().message) << c.text;
    }
  }
}

// Views of a short text read as the document parser's views do.
TEST(JsonShortDocument, ViewsReadTheValuesInPlace) {
  const std::string text = R"({"s":"a\nb","n":-42,"t":true,"z":null,"o":{"k":[1]},"s":"again"})";
  ASSERT_TRUE(taken_short(text));
  std::string seen;
  auto read = json::read(text, [&](const ValueView& root) -> Result<void> {
    EXPECT_TRUE(root.is_object());
    return root.for_each_member([&](std::string_view name, const ValueView& value) -> Result<void> {
      seen += std::string(name) + "=";
      if (value.is_string()) seen += std::string(value.as_string());
      if (value.is_number()) seen += std::to_string(value.as_number().signed_value);
      if (value.is_bool()) seen += value.as_bool() ? "true" : "false";
      if (value.is_null()) seen += "null";
      if (value.is_object()) {
        Value tree;
        value.fill(tree);
        seen += write(tree);
      }
      seen += ";";
      return {};
    });
  });
  ASSERT_TRUE(read);
  EXPECT_EQ(seen, "s=a\nb;n=-42;t=true;z=null;o={\"k\":[1]};s=again;");
}

// A read inside a read gets a document of its own.
TEST(JsonShortDocument, NestedReadsKeepTheirOwnDocuments) {
  auto outer = json::read(R"({"a":"x"})", [](const ValueView& root) -> Result<void> {
    auto inner = json::read(R"({"b":"y"})", [](const ValueView&) -> Result<void> { return {}; });
    EXPECT_TRUE(inner);
    return root.for_each_member([](std::string_view name, const ValueView& value) -> Result<void> {
      EXPECT_EQ(name, "a");
      EXPECT_EQ(value.as_string(), "x");
      return {};
    });
  });
  EXPECT_TRUE(outer);
}

// The run of plain string bytes ends at the first byte that needs care,
// wherever it falls in the words read eight at a time.
TEST(JsonStringBytes, PlainRunEndsAtTheFirstByteNeedingCare) {
  const std::string plain(20, 'a');
  for (int byte = 0; byte < 256; ++byte) {
    const bool stands_for_itself = byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
    for (std::size_t at = 0; at < plain.size(); ++at) {
      std::string text = plain;
      text[at] = static_cast<char>(byte);
      // A second byte needing care after the first must not move the end.
      if (at + 1 < text.size()) text[at + 1] = '\x01';
      const char* end = detail::plain_run_end(text.data(), text.data() + text.size());
      const std::size_t expected = stands_for_itself ? at + 1 : at;
      EXPECT_EQ(static_cast<std::size_t>(end - text.data()), expected) << byte << " at " << at;
    }
  }
}

}  // namespace
}  // namespace corvanel::json
