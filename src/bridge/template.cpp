/*
 * Fills named placeholders in script templates in a single left-to-right pass. Values are first
 * turned into JSON.parse expressions, then the scan finds each placeholder, looks its name up and
 * copies the template text between replacements unchanged. Two positions drive the scan: how far
 * the template has been copied and where the next search starts. They part whenever something that
 * looks like a placeholder is left alone.
 */
#include "bridge/template.h"

#include <optional>

namespace corvanel::bridge {
namespace {

constexpr std::string_view placeholder_prefix = "__TEMPLATE_";
constexpr std::string_view placeholder_suffix = "__";

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

void append_json_parse_expression(std::string& out, std::string_view json_text) {
  // The 14 are the twelve characters of the opening and the two of the closing; escapes can still
  // make the text grow past this.
  out.reserve(out.size() + json_text.size() + 14);
  out += "JSON.parse('";
  std::size_t start = 0;
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    const char c = json_text[i];
    if (c == '\\' || c == '\'') {
      out.append(json_text, start, i - start);
      out += '\\';
      // The run restarts at the escaped character itself, so the next copy brings it in after the
      // backslash. For it's, the pieces are "it", a backslash, then "'s".
      start = i;
    } else if (c == '\n' || c == '\r') {
      // Whitespace between tokens of a hand-written JSON text; raw, it
      // would end the literal.
      out.append(json_text, start, i - start);
      out += c == '\n' ? "\\n" : "\\r";
      // Here the run restarts after the character, because the two-character escape replaces it.
      // The script engine turns the escape back into a line break before JSON.parse reads it.
      start = i + 1;
    }
  }
  out.append(json_text, start);
  out += "')";
}

std::string json_parse_expression(std::string_view json_text) {
  std::string out;
  append_json_parse_expression(out, json_text);
  return out;
}

std::string render_template(std::string_view script_template, const TemplateValues& values,
                            const TemplateScripts& scripts) {
  // Each value is written out once, however often its placeholder occurs. Views into these strings
  // are handed out only after the list is complete, so growing it cannot invalidate them.
  std::vector<std::pair<std::string_view, std::string>> expressions;
  expressions.reserve(values.size());
  for (const auto& [name, value] : values) {
    expressions.emplace_back(name, json_parse_expression(json::write(value)));
  }
  // Values are searched before scripts, and the first entry of a name wins. An empty result means
  // the name was not given, which differs from a script that is given but empty.
  auto replacement = [&](std::string_view name) -> std::optional<std::string_view> {
    for (const auto& [key, expression] : expressions) {
      if (key == name) return std::string_view(expression);
    }
    for (const auto& [key, script] : scripts) {
      if (key == name) return script;
    }
    return std::nullopt;
  };

  std::string out;
  out.reserve(script_template.size());
  std::size_t copied = 0;
  std::size_t search = 0;
  while (true) {
    const std::size_t start = script_template.find(placeholder_prefix, search);
    if (start == std::string_view::npos) break;
    // The name runs to the first "__" after the prefix; names are letters,
    // digits and single underscores.
    std::size_t cursor = start + placeholder_prefix.size();
    std::size_t end = std::string_view::npos;
    while (cursor < script_template.size() && is_name_character(script_template[cursor])) {
      // In "__TEMPLATE_core_script__" the underscore after "core" is followed by "s", so the name
      // goes on; it ends at the double underscore.
      if (script_template.compare(cursor, placeholder_suffix.size(), placeholder_suffix) == 0) {
        end = cursor;
        break;
      }
      ++cursor;
    }
    if (end == std::string_view::npos || end == start + placeholder_prefix.size()) {
      // Only one character is skipped, so a real placeholder that begins inside the rejected text
      // is still found. In "__TEMPLATE___TEMPLATE_x__" the first name is empty and the second
      // placeholder starts right after the first prefix.
      search = start + 1;
      continue;
    }
    const std::string_view name = script_template.substr(start + placeholder_prefix.size(),
                                                         end - start - placeholder_prefix.size());
    const std::optional<std::string_view> text = replacement(name);
    const std::size_t after = end + placeholder_suffix.size();
    if (!text) {
      // The copied position stays behind, so the unknown placeholder goes out verbatim with the
      // next piece of template text.
      search = after;
      continue;
    }
    out.append(script_template, copied, start - copied);
    out.append(*text);
    copied = after;
    search = after;
  }
  out.append(script_template, copied);
  return out;
}

}  // namespace corvanel::bridge
