/*
 * Writes the JavaScript that adds, removes and calls listeners inside a page. The page keeps a
 * table on window: event name, then listener id, then an object with the target and handler.
 * listen_script builds the missing levels and adds the entry, unlisten_script deletes it, and the
 * emit scripts pass the event, payload and ids to the page's dispatch function. Each script is a
 * function called at once, which keeps its constants out of the page's globals.
 */
#include "bridge/events/event_scripts.h"

namespace corvanel::bridge {

std::string listen_script(std::string_view event, std::uint32_t id, const EventAddress& target,
                          std::uint32_t handler) {
  const std::string table = "window['" + std::string(event_listeners_object_name) + "']";
  const std::string entry = table + "['" + std::string(event) + "']";
  std::string script;
  script.reserve(512);
  script += "(function () {\n";
  script += "  if (" + table + " === void 0) {\n";
  // Object.create(null) inherits no members, so an event named toString is not taken for one
  // already in the table.
  script += "    Object.defineProperty(window, '" + std::string(event_listeners_object_name) +
            "', { value: Object.create(null) });\n";
  script += "  }\n";
  script += "  if (" + entry + " === void 0) {\n";
  script += "    Object.defineProperty(" + table + ", '" + std::string(event) + "', { value: Object.create(null) });\n";
  script += "  }\n";
  script += "  const listener = { target: ";
  target.write_json_to(script);
  script += ", handler: window[\"_" + std::to_string(handler) + "\"] };\n";
  // configurable is what lets unlisten_script delete the entry; defineProperty makes properties
  // that cannot be deleted by default.
  script += "  Object.defineProperty(" + entry + ", '" + std::to_string(id) +
            "', { value: listener, configurable: true });\n";
  script += "})()";
  return script;
}

std::string unlisten_script(std::string_view event, std::uint32_t id) {
  const std::string table = "window['" + std::string(event_listeners_object_name) + "']";
  const std::string entry = table + "['" + std::string(event) + "']";
  // The && stops at a missing table, so a page where nothing has listened yet raises no error.
  return "(function () {\n  const listeners = " + table + " && " + entry + ";\n  if (listeners) {\n    delete " +
         entry + "[" + std::to_string(id) + "];\n  }\n})()";
}

void emit_script_to(std::string& out, std::string_view event, std::string_view payload_json,
                    std::span<const std::uint32_t> ids) {
  // Eleven characters per id: up to ten digits, as in 4294967295, and a comma.
  out.reserve(out.size() + 96 + event.size() + payload_json.size() + ids.size() * 11);
  out += "(function () { const fn = window['";
  out += event_dispatch_function_name;
  out += "']; fn && fn({event: '";
  out += event;
  out += "', payload: ";
  out += payload_json;
  out += "}, [";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(ids[i]);
  }
  out += "]) })()";
}

std::string emit_script(std::string_view event, std::string_view payload_json, std::span<const std::uint32_t> ids) {
  std::string script;
  emit_script_to(script, event, payload_json, ids);
  return script;
}

}  // namespace corvanel::bridge
