/*
 * Builds the list of scripts that a web view runs when a document starts. The request sender is
 * rendered apart and passed in, so one text serves many web views, while the labels are filled in
 * anew for each set. render_template puts host values into the script texts as JSON.parse
 * expressions and nests whole scripts inside the core bundle. The order in which scripts are
 * pushed is the order in which they run, so moving a line here changes what a later script can
 * rely on.
 */
#include "bridge/script_set.h"

#include "bridge/embedded_scripts.h"
#include "bridge/names.h"
#include "bridge/template.h"

namespace corvanel::bridge {

std::string build_request_sender(std::string_view invoke_key) {
  return render_template(scripts::request_sender,
                         {{"invoke_key", json::Value(invoke_key)},
                          {"os_name", json::Value(os_name)},
                          {"fetch_channel_data_command", json::Value(fetch_channel_data_command)},
                          {"host_side_name", json::Value(host_side_name)}},
                         {{"process_ipc_message_fn", scripts::payload_encoder}});
}

// Top-level var and function declarations of the script stay local to the function, so two plugins
// may use the same names.
std::string wrap_plugin_script(std::string_view script) {
  std::string out = "(function () { ";
  out += script;
  out += " })();";
  return out;
}

BridgeScriptSet build_bridge_script_set(const BridgeScriptInputs& inputs) {
  BridgeScriptSet set;
  // The 4 are the bootstrap, the request sender, the metadata and the core bundle.
  set.scripts.reserve(4 + inputs.plugin_scripts.size() + inputs.global_api_scripts.size());
  set.scripts.emplace_back(scripts::bootstrap);
  set.scripts.emplace_back(inputs.request_sender);
  set.scripts.push_back(render_template(scripts::metadata, {{"window_label", json::Value(inputs.window_label)},
                                                            {"webview_label", json::Value(inputs.webview_label)}}));

  // The inner scripts are rendered before the bundle because render_template does not scan
  // inserted text again: a placeholder inside them would otherwise stay unfilled. They are named
  // locals because the bundle call takes views of their text.
  const std::string pattern_script =
      render_template(scripts::pattern, {{"pattern", json::Value(json::Object{{"pattern", json::Value(pattern_name)}})}});
  const std::string core_script =
      render_template(scripts::core, {{"protocol_scheme", json::Value(inputs.https_scheme ? "https" : "http")}});
  const std::string event_script =
      render_template(scripts::event_dispatch, {{"listeners_object_name", json::Value(event_listeners_object_name)},
                                                {"dispatch_function_name", json::Value(event_dispatch_function_name)}});
  // The prototype-freezing entry is given even when it is not wanted. An empty script removes the
  // placeholder, whereas leaving the entry out would leave the placeholder's text in the bundle.
  set.scripts.push_back(render_template(
      scripts::core_bundle, {},
      {{"freeze_prototype", inputs.lock_prototypes ? scripts::freeze_prototype : std::string_view()},
       {"pattern_script", pattern_script},
       {"ipc_script", scripts::ipc_dispatcher},
       {"core_script", core_script},
       {"event_initialization_script", event_script}}));

  for (const auto& script : inputs.plugin_scripts) set.scripts.push_back(wrap_plugin_script(script));
  // These go in unwrapped, unlike the plugin scripts, so their top-level declarations reach the
  // document's global scope.
  for (const auto& script : inputs.global_api_scripts) set.scripts.push_back(script);
  return set;
}

// The separator is one backslash. Its JSON text holds two and the JSON.parse literal four; the
// script engine and then JSON.parse each halve them, so the page gets one again.
std::string path_plugin_script() {
  return render_template(scripts::path_data, {{"sep", json::Value("\\")}, {"delimiter", json::Value(";")}});
}

std::string drag_region_plugin_script() { return std::string(scripts::drag_region); }

}  // namespace corvanel::bridge
