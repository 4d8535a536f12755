#include "common/json.h"

#include <simdjson.h>

#include "common/double_text.h"
#include "common/hex.h"
#include "common/unicode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace corvanel::json {
namespace {

Value convert(simdjson::dom::element element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::NULL_VALUE: return Value(nullptr);
    case element_type::BOOL: return Value(bool(element.get_bool().value_unsafe()));
    case element_type::INT64: return Value(Number::of(element.get_int64().value_unsafe()));
    case element_type::UINT64: return Value(Number::of_unsigned(element.get_uint64().value_unsafe()));
    case element_type::DOUBLE: return Value(Number::of_double(element.get_double().value_unsafe()));
    case element_type::STRING: return Value(std::string(element.get_string().value_unsafe()));
    case element_type::ARRAY: {
      // Bound to a local first: ranging over value_unsafe() of the temporary
      // result would read a destroyed object.
      simdjson::dom::array items = element.get_array().value_unsafe();
      Array array;
      // The count is stored with the parsed container: no second pass.
      array.reserve(items.size());
      for (auto item : items) array.push_back(convert(item));
      return Value(std::move(array));
    }
    case element_type::OBJECT: {
      simdjson::dom::object fields = element.get_object().value_unsafe();
      Object object;
      object.reserve(fields.size());
      for (auto field : fields) {
        object.emplace_back(std::string(field.key), convert(field.value));
      }
      return Value(std::move(object));
    }
  }
  return Value(nullptr);
}

simdjson::dom::parser& thread_parser() {
  thread_local simdjson::dom::parser parser(simdjson::SIMDJSON_MAXSIZE_BYTES);
  return parser;
}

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

Result<Value> parse_with(simdjson::dom::parser& parser, std::string_view text) {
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
    const std::string widened = with_big_integers_as_doubles(text);
    if (widened.size() == text.size()) return make_error(simdjson::error_message(error));
    if (auto retried = parser.parse(widened.data(), widened.size(), true).get(root); retried) {
      return make_error(simdjson::error_message(retried));
    }
  }
  return convert(root);
}

void write_number(std::string& out, const Number& number) {
  char buffer[64];
  std::to_chars_result written{};
  switch (number.kind) {
    case Number::Kind::signed_integer:
      written = std::to_chars(buffer, buffer + sizeof buffer, number.signed_value);
      break;
    case Number::Kind::unsigned_integer:
      written = std::to_chars(buffer, buffer + sizeof buffer, number.unsigned_value);
      break;
    case Number::Kind::floating:
      if (!std::isfinite(number.floating_value)) {
        out += "null";
        return;
      }
      out += shortest_double_text(number.floating_value);
      return;
  }
  out.append(buffer, written.ptr);
}

}  // namespace

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  for (const auto& [name, value] : as_object()) {
    if (name == key) return &value;
  }
  return nullptr;
}

Result<Value> parse(std::string_view text) {
  std::optional<simdjson::dom::parser> own;
  if (text.size() > reused_parser_limit) own.emplace(simdjson::SIMDJSON_MAXSIZE_BYTES);
  return parse_with(own ? *own : thread_parser(), text);
}

namespace {

// The bytes that stand for themselves inside a JSON string.
constexpr std::array<bool, 256> plain_bytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

}  // namespace

void quote_to(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of characters that stand for themselves go in at once.
    std::size_t plain = i;
    while (plain < text.size() && plain_bytes[static_cast<unsigned char>(text[plain])]) ++plain;
    out.append(text.substr(i, plain - i));
    i = plain;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t start = i;
      if (unicode::decode_utf8(text, i)) {
        out.append(text.substr(start, i - start));
      } else {
        out += "\xEF\xBF\xBD";
        ++i;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex::lower_digits[c >> 4];
          out += hex::lower_digits[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

std::string quote(std::string_view text) {
  std::string out;
  quote_to(out, text);
  return out;
}

void write_to(std::string& out, const Value& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, Number>) {
          write_number(out, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          quote_to(out, v);
        } else if constexpr (std::is_same_v<T, Array>) {
          out += '[';
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i != 0) out += ',';
            write_to(out, v[i]);
          }
          out += ']';
        } else {
          out += '{';
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i != 0) out += ',';
            quote_to(out, v[i].first);
            out += ':';
            write_to(out, v[i].second);
          }
          out += '}';
        }
      },
      value.storage());
}

std::string write(const Value& value) {
  std::string out;
  write_to(out, value);
  return out;
}

std::string format_double(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "inf" : "-inf");
  std::string text = shortest_fixed_double_text(value);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string describe(const Value& value, std::size_t quoted_limit) {
  if (value.is_null()) return "null";
  if (value.is_bool()) return value.as_bool() ? "boolean `true`" : "boolean `false`";
  if (value.is_number()) {
    const Number& number = value.as_number();
    switch (number.kind) {
      case Number::Kind::signed_integer: return "integer `" + std::to_string(number.signed_value) + "`";
      case Number::Kind::unsigned_integer: return "integer `" + std::to_string(number.unsigned_value) + "`";
      case Number::Kind::floating: return "floating point `" + format_double(number.floating_value) + "`";
    }
  }
  if (value.is_string()) {
    const std::string_view text = value.as_string();
    if (text.size() <= quoted_limit) return "string " + quote(text);
    std::size_t cut = quoted_limit;
    // Step back to the start of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) --cut;
    return "string " + quote(text.substr(0, cut)) + "...";
  }
  if (value.is_array()) return "sequence";
  return "map";
}

}  // namespace corvanel::json
