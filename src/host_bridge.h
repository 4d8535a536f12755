// Connects the page bridge to the host: every web view gets the bridge
// scripts, the ipc scheme and the web-message handler, and their requests are
// dispatched to the host's plugins and the application's command handler.
#pragma once

#include <string>

#include "bridge/dispatch.h"
#include "config/window_config.h"
#include "window/webview_options.h"

namespace corvanel {

class Host;

class HostBridge {
 public:
  explicit HostBridge(Host& host);

  // Fills the options of the web view that a window entry is about to get.
  void install(window::WebViewOptions& options, const WindowConfig& config) const;

  // Where the access decision is installed.
  bridge::Dispatcher& dispatcher() { return dispatcher_; }

 private:
  Host& host_;
  std::string request_sender_;  // made once per run, with the invoke key
  bridge::Dispatcher dispatcher_;
};

}  // namespace corvanel
