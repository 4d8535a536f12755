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

#include "bridge/channel.h"
#include "bridge/document_tracker.h"
#include "bridge/events/event_router.h"
#include "bridge/invoke.h"
#include "bridge/plugin.h"
#include "builtin_context.h"
#include "commands/access/call_origin.h"
#include "commands/groups/resource_table.h"
#include "common/result.h"
#include "host_bridge.h"
#include "host_builder.h"
#include "restart_budget.h"
#include "unresponsive_pages.h"
#include "window/platform.h"

namespace corvanel {

namespace commands {
struct GroupServices;
}

class Host {
 public:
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
  // Shows the main window (the first of the configuration's windows still
  // open), restored and focused, then calls done, also when no window is
  // open. Loop thread.
  void bring_to_front(std::function<void()> done);

  // Runs a script in a web view's current document. Any thread; a web view
  // that is gone by then is skipped quietly.
  void evaluate_in_webview(const std::string& webview_label, std::string script);
  // The same, only while the document is still the one given (answers to
  // the document that asked, never to the one after it); with a reply, in
  // the frame or popup that asked.
  void evaluate_in_document(const std::string& webview_label, bridge::DocumentTracker::Document document,
                            std::string script, window::MessageReply reply = {});
  // Which document each web view shows.
  const bridge::DocumentTracker& documents() const { return documents_; }
  // Whether a web view of that label is alive (loop thread).
  bool has_webview(const std::string& webview_label) const;
  // The window that holds a web view (loop thread); empty when gone.
  std::string window_of_webview(const std::string& webview_label) const;
  // Every live web view with its window's label (loop thread).
  std::vector<bridge::WebViewRef> webviews() const;
  // The resources pages hold by id, per web view; a web view's go with it.
  commands::ResourceTable& resources() { return resources_; }

  const BuiltinContext& context() const { return context_; }
  const std::string& invoke_key() const { return invoke_key_; }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  Plugin* find_plugin(std::string_view name) const;
  const CommandHandler& command_handler() const { return command_handler_; }
  window::Platform& platform() { return platform_; }
  // Events between the host and its pages. Its emissions hand scripts to
  // web views directly, so they run on the loop thread.
  bridge::EventRouter& events() { return events_; }

 private:
  // Tests read private state through it (tests/unit/support).
  friend struct HostTestAccess;

  Result<void> initialize_plugins();
  void on_ready();
  void on_window_event(const window::WindowEvent& event);
  BridgeSite bridge_site();
  std::shared_ptr<const commands::GroupServices> group_services();
  bool on_close_requested(const std::string& window_label);
  // Everything the window's web view is made with, its local content and
  // its user-data folder included.
  Result<window::WebViewOptions> complete_webview_options(const WindowConfig& config);
  window::WebViewOptions webview_options_for(const WindowConfig& config);
  bool navigation_allowed(const std::string& url);
  // The web view's browser process went: the web view is made again in its
  // window, with the set-up of its first making, at the page it showed, or,
  // once it has gone too often, at the stopped page for that page.
  void remake_webview(const std::string& webview_label, const std::string& shown);
  // Where the web view of that label serves its local pages (loop thread).
  const commands::LocalOrigins& local_origins_of(const std::string& webview_label) const;

  BuiltinContext context_;
  window::Platform& platform_;
  std::string invoke_key_;
  // These two outlive the plugins: their workers may still answer while
  // they go. The queue holds data too large for a script until the page
  // that it is for fetches it.
  bridge::DocumentTracker documents_;
  bridge::ChannelDataQueue channel_data_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler command_handler_;
  bridge::EventRouter events_;
  commands::ResourceTable resources_;
  UnresponsivePages unresponsive_;
  // Refers to the members above (declared, so built, before it) from its
  // constructor on.
  HostBridge bridge_;

  // Loop thread only.
  std::set<std::string> windows_;
  bool bounds_events_wanted_ = false;
  std::map<std::string, std::string> webview_windows_;  // web view label -> window label
  // Web views whose local pages are served with the https scheme word; their
  // requests are judged by it. Filled before each web view exists.
  std::set<std::string, std::less<>> https_webviews_;
  // How often each web view is still made again by itself.
  std::map<std::string, RestartBudget> restarts_;
};

}  // namespace corvanel
