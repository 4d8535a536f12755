// Filling the placeholders of a page script. A placeholder is written
// "__TEMPLATE_<name>__" in the script's text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"

namespace corvanel::bridge {

// Values become a JSON.parse call on a single-quoted literal of their JSON
// text, so no value can end the literal or become code of its own.
using TemplateValues = std::vector<std::pair<std::string_view, json::Value>>;
// Scripts are inserted verbatim; only host-written scripts go here.
using TemplateScripts = std::vector<std::pair<std::string_view, std::string_view>>;

// Replaces every occurrence of every given placeholder, in one pass over the
// template: text that a replacement brings in is never scanned again.
// Placeholders that are not given are left as they are.
std::string render_template(std::string_view script_template, const TemplateValues& values,
                            const TemplateScripts& scripts = {});

// The JSON.parse expression for a JSON text: every backslash and single
// quote of the text preceded by a backslash, inside single quotes.
std::string json_parse_expression(std::string_view json_text);
void append_json_parse_expression(std::string& out, std::string_view json_text);

}  // namespace corvanel::bridge
