// A JSON value as the host handles it: member order and duplicate keys are
// kept (decoding rules depend on both), numbers keep whether they were
// written as integers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"

namespace corvanel::json {

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
using Object = std::vector<Member>;

// A number as it was written: an integer that fits 64 bits (signed or
// unsigned), or anything else, read as a double.
struct Number {
  enum class Kind { signed_integer, unsigned_integer, floating };
  Kind kind = Kind::signed_integer;
  std::int64_t signed_value = 0;
  std::uint64_t unsigned_value = 0;
  double floating_value = 0.0;

  static Number of(std::int64_t v) { return {Kind::signed_integer, v, 0, static_cast<double>(v)}; }
  static Number of_unsigned(std::uint64_t v) { return {Kind::unsigned_integer, 0, v, static_cast<double>(v)}; }
  static Number of_double(double v) { return {Kind::floating, 0, 0, v}; }
  bool is_integer() const { return kind != Kind::floating; }
  double as_double() const { return floating_value; }
  friend bool operator==(const Number&, const Number&) = default;
};

class Value {
 public:
  using Storage = std::variant<std::nullptr_t, bool, Number, std::string, Array, Object>;

  Value() : storage_(nullptr) {}
  Value(std::nullptr_t) : storage_(nullptr) {}                   // NOLINT
  Value(bool b) : storage_(b) {}                                 // NOLINT
  Value(int v) : storage_(Number::of(v)) {}                      // NOLINT
  Value(std::int64_t v) : storage_(Number::of(v)) {}             // NOLINT
  Value(std::uint64_t v) : storage_(Number::of_unsigned(v)) {}   // NOLINT
  Value(std::uint32_t v) : storage_(Number::of(v)) {}            // NOLINT
  Value(double v) : storage_(Number::of_double(v)) {}            // NOLINT
  Value(Number n) : storage_(n) {}                               // NOLINT
  Value(std::string s) : storage_(std::move(s)) {}               // NOLINT
  Value(std::string_view s) : storage_(std::string(s)) {}        // NOLINT
  Value(const char* s) : storage_(std::string(s)) {}             // NOLINT
  Value(Array a) : storage_(std::move(a)) {}                     // NOLINT
  Value(Object o) : storage_(std::move(o)) {}                    // NOLINT

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(storage_); }
  bool is_bool() const { return std::holds_alternative<bool>(storage_); }
  bool is_number() const { return std::holds_alternative<Number>(storage_); }
  bool is_string() const { return std::holds_alternative<std::string>(storage_); }
  bool is_array() const { return std::holds_alternative<Array>(storage_); }
  bool is_object() const { return std::holds_alternative<Object>(storage_); }

  bool as_bool() const { return std::get<bool>(storage_); }
  const Number& as_number() const { return std::get<Number>(storage_); }
  const std::string& as_string() const { return std::get<std::string>(storage_); }
  const Array& as_array() const { return std::get<Array>(storage_); }
  Array& as_array() { return std::get<Array>(storage_); }
  const Object& as_object() const { return std::get<Object>(storage_); }
  Object& as_object() { return std::get<Object>(storage_); }

  // The value made anew in place as a T, for a parser that fills it where
  // it lies rather than moving it there.
  template <typename T, typename... Args>
  T& emplace(Args&&... args) {
    return storage_.emplace<T>(std::forward<Args>(args)...);
  }

  // The first member of that name, or nullptr (also for a non-object).
  const Value* find(std::string_view key) const;

  const Storage& storage() const { return storage_; }
  friend bool operator==(const Value&, const Value&) = default;

 private:
  Storage storage_;
};

// Nesting deeper than this is refused by the parser rather than recursed into.
inline constexpr std::size_t max_depth = 1024;

// Parses one JSON text. The error message is short and names the problem.
Result<Value> parse(std::string_view text);

// Compact JSON text. Strings are escaped as RFC 8259 asks, with the short
// forms \b \t \n \f \r, other control characters as \u00xx in lower-case hex,
// everything else as UTF-8; invalid UTF-8 becomes U+FFFD. Non-finite numbers
// are written as null.
std::string write(const Value& value);
void write_to(std::string& out, const Value& value);

// A string as a JSON string literal, quotes included.
std::string quote(std::string_view text);
void quote_to(std::string& out, std::string_view text);
// What goes between the quotes: for a literal written in pieces.
void escape_to(std::string& out, std::string_view text);

// The shortest decimal form of a double that reads back as the same value,
// without an exponent; integral values keep a ".0".
std::string format_double(double value);

// How an error text names a value: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence" or "map". A string of
// more than quoted_limit bytes is cut there, at the start of a code point, and
// followed by "...", so that an error never echoes megabytes of input.
std::string describe(const Value& value, std::size_t quoted_limit = std::string_view::npos);

}  // namespace corvanel::json
