// What tests read of the Win32 layer and ask of its web views, kept out of
// the platform's own interface. Loop thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "WebView2.h"
#include "common/result.h"
#include "window/win32/win32_platform.h"

namespace corvanel::window::win32 {

struct Win32TestAccess {
  // Requests held by a deferral for a handler whose answer has not been
  // applied yet, over every web view of the platform.
  static std::size_t held_request_count(const Win32Platform& platform);
  // Runs a DevTools protocol method in the web view's page through the
  // runtime (CallDevToolsProtocolMethod: screenshots, trusted input,
  // network conditions); done gets the method's result object as JSON text,
  // or the runtime's account of the failure, on the loop thread.
  static void call_devtools_method(Win32Platform& platform, const std::string& webview_label, const std::string& method,
                                   const std::string& params, std::function<void(Result<std::string>)> done);
  // The runtime's browser process behind the web view (its
  // BrowserProcessId), 0 when it has none or is gone.
  static unsigned long browser_process_id(Win32Platform& platform, const std::string& webview_label);
};

// The runtime's web view behind a web view of the layer, null when it is
// another kind (runtime_webview.cpp).
ICoreWebView2* runtime_core_webview(WebView& webview);
std::size_t runtime_held_request_count(const WebView& webview);

}  // namespace corvanel::window::win32
