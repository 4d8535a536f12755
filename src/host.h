// The host: owns the built-in context, the plugins and the platform's windows
// for the whole run, and turns the configuration into windows when the event
// loop is ready.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "builtin_context.h"
#include "common/result.h"
#include "host_builder.h"
#include "host_bridge.h"
#include "plugin.h"
#include "window/platform.h"

namespace corvanel {

class Host {
 public:
  // The built-in command groups, in the order pages see them registered.
  static const std::vector<std::string>& builtin_group_names();

  Host(HostBuilder builder, BuiltinContext context, window::Platform& platform);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Registers the built-in groups, initialises every plugin in list order and
  // runs the event loop on the calling thread. An error means the application
  // could not be built; otherwise the loop's exit status comes back (101 when
  // the start-up hook failed, after its report).
  Result<int> run();

  // Creates a window of a configuration entry with its web view.
  Result<void> create_window(const WindowConfig& config);

  // Runs a script in a web view's current document. Any thread; a web view
  // that is gone by then is skipped quietly.
  void evaluate_in_webview(const std::string& webview_label, std::string script);
  // Whether a web view of that label is alive (loop thread).
  bool has_webview(const std::string& webview_label) const;
  // The window that holds a web view (loop thread); empty when gone.
  std::string window_of_webview(const std::string& webview_label) const;

  const BuiltinContext& context() const { return context_; }
  const std::string& invoke_key() const { return invoke_key_; }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  Plugin* find_plugin(std::string_view name) const;
  const CommandHandler& command_handler() const { return command_handler_; }
  window::Platform& platform() { return platform_; }

 private:
  Result<void> initialize_plugins();
  void on_ready();
  void on_window_event(const window::WindowEvent& event);
  bool on_close_requested(const std::string& window_label);
  Result<void> create_webview(const WindowConfig& config);
  window::WebViewOptions webview_options_for(const WindowConfig& config);
  bool navigation_allowed(const std::string& url);

  BuiltinContext context_;
  window::Platform& platform_;
  std::string invoke_key_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler command_handler_;
  HostBridge bridge_{*this};

  // Loop thread only.
  std::set<std::string> windows_;
  std::map<std::string, std::string> webview_windows_;  // web view label -> window label
};

}  // namespace corvanel
