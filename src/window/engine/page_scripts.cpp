/*
 * Builds the scripts by appending an argument list to an embedded function text, so each result is
 * a complete call that runs when the page evaluates it.
 */
#include "window/engine/page_scripts.h"

#include "common/json.h"
#include "window/engine/embedded_scripts.h"

namespace corvanel::window::engine {
namespace {

std::string letter(char kind) { return json::quote(std::string_view(&kind, 1)); }

}  // namespace

std::string channel_script() {
  // The kind letters are spelled here only; the script gets them as values.
  return std::string(scripts::channel) + "(" + json::quote(channel_binding_name) + ", { message: " +
         letter(channel_message) + ", nonString: " + letter(channel_non_string) + ", close: " + letter(channel_close) +
         ", focus: " + letter(channel_focus) + ", blur: " + letter(channel_blur) + " });";
}

// Both flags are inverted: true tells the script to block. With developer_tools off and
// zoom_hotkeys on, the call ends in "(true, false);".
std::string input_guard_script(const WebViewOptions& options) {
  const bool developer_tools = !options.developer_tools;
  const bool zoom = !options.zoom_hotkeys;
  if (!developer_tools && !zoom) return {};
  return std::string(scripts::input_guard) + "(" + (developer_tools ? "true" : "false") + ", " +
         (zoom ? "true" : "false") + ");";
}

}  // namespace corvanel::window::engine
