#include "bridge/callback_script.h"

#include <algorithm>
#include <charconv>

#include "bridge/names.h"
#include "bridge/template.h"

namespace corvanel::bridge {

void append_script_value(std::string& out, std::string_view json_text) {
  if (json_text.size() > json_parse_min_length && (json_text.front() == '[' || json_text.front() == '{')) {
    const auto escapes = static_cast<std::size_t>(
        std::count_if(json_text.begin(), json_text.end(), [](char c) { return c == '\\' || c == '\'' || c == '\n' || c == '\r'; }));
    if (json_text.size() + escapes < max_string_literal_length) {
      append_json_parse_expression(out, json_text);
      return;
    }
  }
  out += json_text;
}

std::string callback_script(std::uint32_t id, std::string_view json_text) {
  using namespace std::string_view_literals;
  char digits[16];
  const char* digits_end = std::to_chars(digits, digits + sizeof digits, id).ptr;
  const std::string_view id_text(digits, static_cast<std::size_t>(digits_end - digits));
  // One expression rather than a function called at once: every answer is
  // a new text for the engine to compile, and this form compiles faster.
  // `void` keeps the slot's return value from being handed back to us.
  std::string script;
  script.reserve(json_text.size() + 256);
  script.append("void (window[\"_"sv).append(id_text).append("\"] ? window[\"_"sv).append(id_text);
  script.append("\"]("sv);
  append_script_value(script, json_text);
  script.append(") : console.warn(\"[BRIDGE] Couldn't find callback id "sv).append(id_text);
  script.append(" in window. This happens when the app is reloaded while "sv).append(host_side_name);
  script.append(" is running an asynchronous operation.\"))"sv);
  return script;
}

std::string bytes_json_array(const http::Bytes& bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  char digits[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ',';
    unsigned value = bytes[i];
    int length = 0;
    do {
      digits[length++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (length > 0) out += digits[--length];
  }
  out += ']';
  return out;
}

}  // namespace corvanel::bridge
