// Writes one JSON text piece by piece, straight into its string, for
// messages built once and sent (protocol commands): no intermediate values,
// and the escapes and number forms of json::write.
//
//   json::Writer w;
//   w.begin_object().key("expression").value(script).key("returnByValue").value(true).end_object();
//   send(std::move(w).take());
//
// The caller keeps the nesting right; the writer places the commas.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvanel::json {

class Value;

class Writer {
 public:
  explicit Writer(std::size_t reserve = 0) { text_.reserve(reserve); }

  Writer& begin_object() { return open('{'); }
  Writer& end_object() { return close('}'); }
  Writer& begin_array() { return open('['); }
  Writer& end_array() { return close(']'); }
  Writer& key(std::string_view name);

  Writer& value(std::string_view text);
  Writer& value(const char* text) { return value(std::string_view(text)); }
  Writer& value(const std::string& text) { return value(std::string_view(text)); }
  Writer& value(bool flag);
  Writer& value(double number);
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Writer& value(T number) {
    before_value();
    text_ += std::to_string(number);
    return *this;
  }
  Writer& value(const Value& any);
  // A JSON text written elsewhere (an object built by another writer), as is.
  Writer& raw_value(std::string_view json_text) {
    before_value();
    text_ += json_text;
    return *this;
  }
  // A string whose characters append() writes itself, already needing no
  // escape (base64, for one): large bodies are written once.
  template <typename Append>
  Writer& unescaped_string(Append append) {
    before_value();
    text_ += '"';
    append(text_);
    text_ += '"';
    return *this;
  }

  std::string take() && { return std::move(text_); }

 private:
  void before_value();
  Writer& open(char bracket);
  Writer& close(char bracket);

  std::string text_;
  // Per open object or array: whether it has an element yet.
  std::vector<bool> has_element_;
  bool after_key_ = false;
};

// {"name":value} with one member, the commonest protocol parameter.
template <typename T>
std::string object_of(std::string_view name, const T& value) {
  Writer writer;
  writer.begin_object().key(name).value(value).end_object();
  return std::move(writer).take();
}

}  // namespace corvanel::json
