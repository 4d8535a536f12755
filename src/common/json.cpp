/*
 * Turns JSON text into value trees and back, and words values for error texts. Parsing gives short
 * texts to a small parser first and passes what that declines to the document parser, the only one
 * whose errors reach the caller. Writing walks the variant recursively and appends to one string
 * passed down, so nested containers need no strings of their own. String values, member names and
 * the strings in error texts share the same quoting.
 */
#include "common/json.h"

#include "common/double_text.h"
#include "common/hex.h"
#include "common/json_document.h"
#include "common/json_short_document.h"
#include "common/json_string_bytes.h"
#include "common/unicode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace corvanel::json {
namespace {

// The kind decides which field is read. A 64-bit integer takes at most 20 characters, as
// -9223372036854775808 does, so the buffer suffices and the error code of to_chars is not looked
// at.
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

// Names are compared one after another. The pointer leads into the object's own vector, so it is
// lost once that vector reallocates.
const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  for (const auto& [name, value] : as_object()) {
    if (name == key) return &value;
  }
  return nullptr;
}

Result<Value> parse(std::string_view text) {
  if (text.size() <= detail::short_text_limit) {
    detail::ShortDocumentLease document;
    // False means declined, not malformed: 1.5 is good JSON that the short parser leaves alone, so
    // the text goes on to the document parser.
    if (document.get().parse(text)) {
      Value value;
      // Node 0 is the root. A null node leaves its target untouched, which is why a fresh value is
      // passed.
      document.get().fill(0, value);
      return value;
    }
  }
  detail::ParserLease parser(text.size());
  // Holds the text actually parsed when an integer beyond 64 bits had to be rewritten, so it must
  // live until value_of has built the tree.
  std::string widened;
  auto root = detail::parse_root(parser.get(), text, widened);
  if (!root) return std::move(root).error();
  return detail::value_of(*root);
}

void escape_to(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of characters that stand for themselves go in at once.
    const auto plain = static_cast<std::size_t>(
        detail::plain_run_end(text.data() + i, text.data() + text.size()) - text.data());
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
          // Object is the alternative left over, so a type added to Storage needs a branch of its
          // own above. Members go out in stored order, duplicates included.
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
  // Keeps a whole double apart from an integer in error texts: 3 becomes 3.0, while 1.5 stays.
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
    // The limit counts bytes before escaping, and text[cut] exists because the text is longer than
    // the limit. Two é are C3 A9 C3 A9: a limit of 3 lands on the last A9, steps back to 2 and
    // keeps one whole é.
    std::size_t cut = quoted_limit;
    // Step back to the start of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) --cut;
    return "string " + quote(text.substr(0, cut)) + "...";
  }
  if (value.is_array()) return "sequence";
  return "map";
}

}  // namespace corvanel::json
