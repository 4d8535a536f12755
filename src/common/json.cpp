#include "common/json.h"

#include "common/double_text.h"
#include "common/hex.h"
#include "common/json_document.h"
#include "common/unicode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace corvanel::json {
namespace {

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
  detail::ParserLease parser(text.size());
  std::string widened;
  auto root = detail::parse_root(parser.get(), text, widened);
  if (!root) return std::move(root).error();
  return detail::value_of(*root);
}

namespace {

// The bytes that stand for themselves inside a JSON string.
constexpr std::array<bool, 256> plain_bytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

// Whether any of eight bytes is a control character, a quote, a backslash
// or not ASCII: the bytes that plain_bytes does not pass.
constexpr bool word_needs_care(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  const auto has_zero_byte = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
  const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
  return ((below_space | has_zero_byte(word ^ (ones * '"')) | has_zero_byte(word ^ (ones * '\\')) | word) & highs) != 0;
}

}  // namespace

void escape_to(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of characters that stand for themselves go in at once.
    std::size_t plain = i;
    // Eight bytes at a time while none needs care, then byte by byte.
    while (plain + 8 <= text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + plain, sizeof word);
      if (word_needs_care(word)) break;
      plain += 8;
    }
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
}

void quote_to(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  escape_to(out, text);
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
