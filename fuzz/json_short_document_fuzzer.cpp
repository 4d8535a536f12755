// The short-text JSON parser against the document parser it stands in for.
// The short parser may decline any text, which the caller then hands to the
// document parser; what it takes, the document parser must take too, as the
// same value to the bit. Both ways a caller reads a text are checked: the
// value tree, and json::read, which must take what the document parser takes
// and no more, show its value through views, and refuse with its error text.
// And a value of the plain forms the short parser says it takes, written
// compactly, must be taken: declining it would lose the fast path without
// any other test noticing.
#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/json_document.h"
#include "common/json_reader.h"
#include "common/json_short_document.h"
#include "difference.h"
#include "fuzz_input.h"

using namespace corvanel;
using json::Value;

namespace {

// The deepest nesting the short parser's tests show it taking.
constexpr int plain_depth_limit = 64;
// Its integers: up to 18 digits.
constexpr std::int64_t plain_integer_limit = 999'999'999'999'999'999;

Result<Value> document_value(std::string_view text) {
  json::detail::ParserLease parser(text.size());
  std::string widened;
  auto root = json::detail::parse_root(parser.get(), text, widened);
  if (!root) return std::move(root).error();
  return json::detail::value_of(*root);
}

bool same_number(const json::Number& a, const json::Number& b) {
  return a.kind == b.kind && a.signed_value == b.signed_value && a.unsigned_value == b.unsigned_value &&
         std::bit_cast<std::uint64_t>(a.floating_value) == std::bit_cast<std::uint64_t>(b.floating_value);
}

// Where two values first differ, as a path from the root ("$[2]{0}" is the
// first member of the root's third item), or nothing when they are the same:
// kinds, numbers to the bit, strings byte for byte, members in order with
// their duplicates.
std::optional<std::string> first_difference(const Value& ours, const Value& theirs, const std::string& path) {
  if (ours.storage().index() != theirs.storage().index()) return path + ": kind";
  if (ours.is_bool() && ours.as_bool() != theirs.as_bool()) return path;
  if (ours.is_number() && !same_number(ours.as_number(), theirs.as_number())) return path;
  if (ours.is_string() && ours.as_string() != theirs.as_string()) return path;
  if (ours.is_array()) {
    const json::Array &a = ours.as_array(), &b = theirs.as_array();
    if (a.size() != b.size()) return path + ": item count";
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (auto found = first_difference(a[i], b[i], path + "[" + std::to_string(i) + "]")) return found;
    }
  }
  if (ours.is_object()) {
    const json::Object &a = ours.as_object(), &b = theirs.as_object();
    if (a.size() != b.size()) return path + ": member count";
    for (std::size_t i = 0; i < a.size(); ++i) {
      const std::string member = path + "{" + std::to_string(i) + "}";
      if (a[i].first != b[i].first) return member + ": name";
      if (auto found = first_difference(a[i].second, b[i].second, member)) return found;
    }
  }
  return std::nullopt;
}

void expect_same(const Value& ours, const Value& theirs, std::string_view text, std::string_view how) {
  if (const auto difference = first_difference(ours, theirs, "$")) {
    fuzz::report_difference(std::string(how) + " of " + json::quote(text) + " differs at " + *difference,
                            json::write(ours), json::write(theirs));
  }
}

// The value as a caller reading views sees it: members one by one, other
// values through their accessors, arrays (which views do not walk) filled.
Value seen_through(const json::ValueView& view) {
  if (view.is_null()) return nullptr;
  if (view.is_bool()) return view.as_bool();
  if (view.is_number()) return view.as_number();
  if (view.is_string()) return view.as_string();
  Value out;
  if (!view.is_object()) {
    view.fill(out);
    return out;
  }
  json::Object& members = out.emplace<json::Object>();
  (void)view.for_each_member([&](std::string_view name, const json::ValueView& value) -> Result<void> {
    members.emplace_back(std::string(name), seen_through(value));
    return {};
  });
  return out;
}

bool plain_string(std::string_view text) {
  for (const char c : text) {
    const bool short_escape = c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
    if (static_cast<unsigned char>(c) < 0x20 && !short_escape) return false;
  }
  return true;
}

// Whether the compact text of value is all of the forms the short parser
// says it takes: no number but a short integer, no character that json::write
// spells as a \u escape, no deep nesting.
bool in_plain_forms(const Value& value, int depth) {
  if (value.is_number()) {
    const json::Number& number = value.as_number();
    return number.kind == json::Number::Kind::signed_integer && number.signed_value >= -plain_integer_limit &&
           number.signed_value <= plain_integer_limit;
  }
  if (value.is_string()) return plain_string(value.as_string());
  if ((value.is_array() || value.is_object()) && depth == plain_depth_limit) return false;
  if (value.is_array()) {
    for (const Value& item : value.as_array()) {
      if (!in_plain_forms(item, depth + 1)) return false;
    }
  }
  if (value.is_object()) {
    for (const auto& [name, member] : value.as_object()) {
      if (!plain_string(name) || !in_plain_forms(member, depth + 1)) return false;
    }
  }
  return true;
}

// The short parser's reading of text, when it takes it.
std::optional<Value> short_value(std::string_view text) {
  json::detail::ShortDocumentLease document;
  if (!document.get().parse(text)) return std::nullopt;
  Value value;
  document.get().fill(0, value);
  return value;
}

// Whatever the short parser takes of text, the document parser takes too, as
// the same value.
void check_short_reading(std::string_view text, const Result<Value>& theirs) {
  const auto ours = short_value(text);
  if (!ours) return;
  if (!theirs) {
    fuzz::report_difference("short parser took " + json::quote(text), json::write(*ours),
                            "refused: " + theirs.error().message);
  }
  expect_same(*ours, *theirs, text, "short reading");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const Result<Value> theirs = document_value(text);
  check_short_reading(text, theirs);

  // The reading callers use, short parser first and document parser after a
  // decline: the same acceptance, value and error text as the document
  // parser alone.
  std::optional<Value> viewed;
  const auto read = json::read(text, [&](const json::ValueView& root) -> Result<void> {
    viewed = seen_through(root);
    return {};
  });
  if (read.ok() != theirs.ok()) {
    fuzz::report_difference("acceptance of " + json::quote(text), read ? "taken" : read.error().message,
                            theirs ? "taken" : theirs.error().message);
  }
  if (!theirs) {
    if (read.error().message != theirs.error().message) {
      fuzz::report_difference("error text for " + json::quote(text), read.error().message, theirs.error().message);
    }
    return 0;
  }
  expect_same(*viewed, *theirs, text, "views");

  // The value written compactly: a text the short parser must take when the
  // value is all of its plain forms, and then read as the document parser
  // reads that same text.
  if (!in_plain_forms(*theirs, 0)) return 0;
  const std::string plain = json::write(*theirs);
  if (plain.size() > json::detail::short_text_limit) return 0;
  const Result<Value> plain_theirs = document_value(plain);
  if (!plain_theirs) {
    fuzz::report_difference("json::write of " + json::quote(text) + " is not JSON to the document parser", plain,
                            "refused: " + plain_theirs.error().message);
  }
  const auto taken = short_value(plain);
  if (!taken) fuzz::report_difference("short parser declined plain " + json::quote(plain), "declined", "taken");
  expect_same(*taken, *plain_theirs, plain, "short reading");
  return 0;
}
