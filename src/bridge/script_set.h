// The scripts that every web view runs at the start of each document, before
// the page's own: the bridge object, the request sender, the labels, the core
// bundle, then the plugins' page scripts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvanel::bridge {

// The request sender with the run's invoke key in it. Built once per run,
// right after the key is drawn; the same text goes to every web view.
std::string build_request_sender(std::string_view invoke_key);

struct BridgeScriptInputs {
  std::string_view request_sender;  // from build_request_sender
  std::string window_label;
  std::string webview_label;
  bool https_scheme = false;
  bool lock_prototypes = false;
  // Page scripts of the plugins that have one, in plugin-list order, as the
  // plugins gave them (wrapped here).
  std::vector<std::string> plugin_scripts;
  std::vector<std::string> global_api_scripts;
};

// In running order. Every script is for the main frame only (a mark that the
// backends carry but cannot apply).
struct BridgeScriptSet {
  std::vector<std::string> scripts;
};

BridgeScriptSet build_bridge_script_set(const BridgeScriptInputs& inputs);

// "(function () { " + script + " })();"
std::string wrap_plugin_script(std::string_view script);

// Page scripts of the built-in groups: the path group's separator data and
// the window group's drag-region handler.
std::string path_plugin_script();
std::string drag_region_plugin_script();

}  // namespace corvanel::bridge
