#include "bridge/callback_script.h"

#include <algorithm>
#include <charconv>

#include "bridge/names.h"
#include "bridge/template.h"

namespace corvanel::bridge {

namespace {

// Whether a JSON text goes into a script as it is, rather than as a
// JSON.parse call.
bool is_written_as_is(std::string_view json_text) {
  if (json_text.size() <= json_parse_min_length || (json_text.front() != '[' && json_text.front() != '{')) return true;
  const auto escapes = static_cast<std::size_t>(
      std::count_if(json_text.begin(), json_text.end(), [](char c) { return c == '\\' || c == '\'' || c == '\n' || c == '\r'; }));
  return json_text.size() + escapes >= max_string_literal_length;
}

// The callback script around its value:
//   void (window["_<id>"] ? window["_<id>"](<value>) : console.warn("... id <id> in window. ..."))
// One expression rather than a function called at once: every answer is a
// new text for the engine to compile, and this form compiles faster. `void`
// keeps the slot's return value from being handed back to us.
constexpr std::string_view slot_test = "void (window[\"_";
constexpr std::string_view slot_call = "\"] ? window[\"_";
constexpr std::string_view value_open = "\"](";
constexpr std::string_view warning_open = ") : console.warn(\"[BRIDGE] Couldn't find callback id ";
constexpr std::string_view warning_middle = " in window. This happens when the app is reloaded while ";
constexpr std::string_view warning_close = " is running an asynchronous operation.\"))";

// Copies text to out and returns the end of the copy: pieces of a size known
// here become a few moves.
char* put(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

// The script with its value text written as it is: sized once and written in
// place, since the answer to nearly every web message is one of these and
// appending piece by piece cost more than all the rest of it.
std::string script_with_value(std::string_view id_text, std::string_view value_text) {
  std::string script(slot_test.size() + slot_call.size() + value_open.size() + warning_open.size() +
                         warning_middle.size() + host_side_name.size() + warning_close.size() +
                         3 * id_text.size() + value_text.size(),
                     '\0');
  char* out = put(script.data(), slot_test);
  out = put(out, id_text);
  out = put(out, slot_call);
  out = put(out, id_text);
  out = put(out, value_open);
  out = put(out, value_text);
  out = put(out, warning_open);
  out = put(out, id_text);
  out = put(out, warning_middle);
  out = put(out, host_side_name);
  put(out, warning_close);
  return script;
}

// The script with a large structured value as a JSON.parse call, whose size
// is known only once it is written.
std::string script_with_parse_call(std::string_view id_text, std::string_view json_text) {
  std::string script;
  script.reserve(json_text.size() + 256);
  script.append(slot_test).append(id_text).append(slot_call).append(id_text).append(value_open);
  append_json_parse_expression(script, json_text);
  script.append(warning_open).append(id_text).append(warning_middle).append(host_side_name).append(warning_close);
  return script;
}

}  // namespace

void append_script_value(std::string& out, std::string_view json_text) {
  if (is_written_as_is(json_text)) {
    out += json_text;
  } else {
    append_json_parse_expression(out, json_text);
  }
}

std::string callback_script(std::uint32_t id, std::string_view json_text) {
  char digits[16];
  const char* digits_end = std::to_chars(digits, digits + sizeof digits, id).ptr;
  const std::string_view id_text(digits, static_cast<std::size_t>(digits_end - digits));
  return is_written_as_is(json_text) ? script_with_value(id_text, json_text) : script_with_parse_call(id_text, json_text);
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
