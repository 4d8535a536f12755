// Connects the page bridge to the web views: every web view gets the bridge
// scripts, the ipc scheme, the web-message handler and the page-load hook,
// and their requests are dispatched to the plugins and the application's
// command handler.
//
// This is the one wiring of the bridge. The host builds it over its own
// tables; the end-to-end tests build it over theirs, so that what they test
// is the wiring the executable runs. What differs between the two is what
// BridgeSite holds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bridge/channel.h"
#include "bridge/dispatch.h"
#include "bridge/document_tracker.h"
#include "bridge/events/event_router.h"
#include "bridge/ipc_scheme.h"
#include "unresponsive_pages.h"
#include "window/webview_options.h"

namespace corvanel {

// Runs a script in a web view while the document given is still the one it
// shows; skipped quietly otherwise. Any thread. With a reply, the script runs
// there (the frame or popup that sent a web message) instead of in the top
// document.
using DocumentScriptRunner =
    std::function<void(const std::string& webview_label, bridge::DocumentTracker::Document document, std::string script,
                       const window::MessageReply& reply)>;

// Loads a page in a web view, in the form the engine loads. Loop thread.
using PageLoader = std::function<void(const std::string& webview_label, const std::string& url)>;

// What the bridge needs of whoever owns the web views. Everything referred to
// outlives the HostBridge.
struct BridgeSite {
  std::string invoke_key;
  bridge::AccessDecision access_decision;  // empty: every command is allowed
  bridge::PluginLookup find_plugin;
  bridge::CommandHandler command_handler;  // empty: no application commands
  bridge::WebViewLookup find_webview;      // live web views only (loop thread)
  DocumentScriptRunner run_in_document;
  // Loads again the page whose renderer went; empty: the web view keeps
  // what its engine shows.
  PageLoader load_page;
  // Makes again the web view whose browser process went, with the page it
  // showed; empty: its window stays empty.
  PageLoader remake_webview;
  bridge::ChannelDataQueue& queue;
  bridge::DocumentTracker& documents;
  bridge::EventRouter& events;
  // Asks the user about pages that stop answering; none: such a page is
  // waited for, as the engine does.
  UnresponsivePages* unresponsive = nullptr;
};

// What the scripts of one web view are made from, besides the labels.
struct PageScriptInputs {
  std::string window_label;
  // Page scripts of the plugins that have one, in plugin-list order.
  std::vector<std::string> plugin_scripts;
  std::vector<std::string> global_api_scripts;
  bool lock_prototypes = false;
};

class HostBridge {
 public:
  explicit HostBridge(BridgeSite site);
  HostBridge(const HostBridge&) = delete;
  HostBridge& operator=(const HostBridge&) = delete;

  // Fills the options of the web view about to be made. The bridge's scripts
  // run before those the options already hold; page-load and
  // navigation-started hooks already set run after the bridge's own. A
  // document stops getting answers when its navigation away starts (see
  // NavigationStartedHook), and what it asks from then on is answered only
  // through a reply of its own. When the renderer of the top document goes,
  // its document is forgotten as one that navigated away, and the page it
  // showed is loaded again; when the browser process goes, the same, and the
  // web view is made again. A renderer that stops answering is told to the
  // site's UnresponsivePages.
  void install(window::WebViewOptions& options, const PageScriptInputs& page) const;

  // The web view's document went (replaced, or the web view closed): answers
  // and queued data waiting for it are dropped. Loop thread.
  void forget_document(const std::string& webview_label) const;

  const bridge::Dispatcher& dispatcher() const { return dispatcher_; }

 private:
  // The shown document went or is going: its answers, queued data and
  // listeners with it.
  void document_gone(const std::string& webview_label) const;

  BridgeSite site_;
  std::string request_sender_;  // made once per run, with the invoke key
  bridge::Dispatcher dispatcher_;
};

}  // namespace corvanel
