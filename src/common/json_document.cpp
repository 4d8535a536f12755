#include "common/json_document.h"

#include <algorithm>
#include <charconv>
#include <tuple>
#include <utility>

namespace corvanel::json::detail {

namespace {

// Fills a null value with the element, each container's items made where
// they will stay.
void fill(simdjson::dom::element element, Value& out) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::NULL_VALUE: return;
    case element_type::BOOL: out.emplace<bool>(element.get_bool().value_unsafe()); return;
    case element_type::INT64: out.emplace<Number>(Number::of(element.get_int64().value_unsafe())); return;
    case element_type::UINT64: out.emplace<Number>(Number::of_unsigned(element.get_uint64().value_unsafe())); return;
    case element_type::DOUBLE: out.emplace<Number>(Number::of_double(element.get_double().value_unsafe())); return;
    case element_type::STRING: out.emplace<std::string>(element.get_string().value_unsafe()); return;
    case element_type::ARRAY: {
      // Bound to a local first: ranging over value_unsafe() of the temporary
      // result would read a destroyed object.
      simdjson::dom::array items = element.get_array().value_unsafe();
      Array& array = out.emplace<Array>();
      // The count is stored with the parsed container: no second pass.
      array.reserve(items.size());
      for (auto item : items) fill(item, array.emplace_back());
      return;
    }
    case element_type::OBJECT: {
      simdjson::dom::object fields = element.get_object().value_unsafe();
      Object& object = out.emplace<Object>();
      object.reserve(fields.size());
      for (auto field : fields) {
        Member& member = object.emplace_back(std::piecewise_construct, std::forward_as_tuple(field.key),
                                             std::forward_as_tuple());
        fill(field.value, member.second);
      }
      return;
    }
  }
}

}  // namespace

Value value_of(simdjson::dom::element element) {
  Value value;
  fill(element, value);
  return value;
}

void fill_value(simdjson::dom::element element, Value& out) { fill(element, out); }

namespace {

// A parser's buffers grow to the largest text it has read and stay that
// size (about twice the text), so large texts get a parser of their own that
// goes with them.
constexpr std::size_t reused_parser_limit = 1024 * 1024;

bool fits_64_bits(std::string_view integer) {
  const char* end = integer.data() + integer.size();
  if (integer.front() == '-') {
    std::int64_t value = 0;
    return std::from_chars(integer.data(), end, value).ec == std::errc{};
  }
  std::uint64_t value = 0;
  return std::from_chars(integer.data(), end, value).ec == std::errc{};
}

// The parser refuses an integer beyond 64 bits, which to a page is an
// ordinary number: such integers are given an exponent so that they read as
// doubles. Everything else, strings above all, is copied unchanged; what is
// not JSON stays not JSON for the second parse to refuse.
std::string with_big_integers_as_doubles(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      const std::size_t start = i++;
      while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      i = std::min(i + 1, text.size());
      out.append(text.substr(start, i - start));
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      out += c;
      ++i;
      continue;
    }
    const std::size_t start = i++;
    bool integer = true;
    while (i < text.size()) {
      const char d = text[i];
      if (d == '.' || d == 'e' || d == 'E' || d == '+' || d == '-') {
        integer = false;
      } else if (d < '0' || d > '9') {
        break;
      }
      ++i;
    }
    const std::string_view number = text.substr(start, i - start);
    out.append(number);
    if (integer && number != "-" && !fits_64_bits(number)) out += "e0";
  }
  return out;
}

}  // namespace

// A parser made without arguments takes texts of any size the library
// reads (simdjson::SIMDJSON_MAXSIZE_BYTES).
ParserLease::ParserLease(std::size_t text_size) : ThreadLease(text_size > reused_parser_limit) {}

Result<simdjson::dom::element> parse_root(simdjson::dom::parser& parser, std::string_view text, std::string& widened) {
  // Buffers only grow: making them anew for each size would cost an
  // allocation a call.
  const std::size_t capacity = text.size() < 64 ? 64 : text.size();
  if (parser.capacity() < capacity || parser.max_depth() != max_depth) {
    if (auto error = parser.allocate(capacity, max_depth); error) return make_error(simdjson::error_message(error));
  }
  simdjson::dom::element root;
  if (auto error = parser.parse(text.data(), text.size(), true).get(root); error) {
    // The parser names a too-big integer only as a number it could not read.
    if (error != simdjson::NUMBER_ERROR) return make_error(simdjson::error_message(error));
    widened = with_big_integers_as_doubles(text);
    if (widened.size() == text.size()) return make_error(simdjson::error_message(error));
    if (auto retried = parser.parse(widened.data(), widened.size(), true).get(root); retried) {
      return make_error(simdjson::error_message(retried));
    }
  }
  return root;
}

}  // namespace corvanel::json::detail
