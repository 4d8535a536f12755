// A web view inside a window's container, as the Win32 layer drives it. The
// runtime's web view is one kind; tests put in others that record what they
// are asked.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/result.h"
#include "window/webview_options.h"

namespace corvanel::window::win32 {

class WebView {
 public:
  // Closes the web view: it sends nothing more to its handlers.
  virtual ~WebView() = default;
  virtual Result<void> evaluate_script(const std::string& script) = 0;
  // Loads a page, in the form the engine loads.
  virtual Result<void> navigate(const std::string& url) = 0;
  // The container's new client rectangle.
  virtual void set_bounds(const RECT& bounds) = 0;
  virtual void parent_moved() = 0;
  virtual void focus() = 0;
  virtual void set_color_scheme(Theme theme) = 0;
  // Loads the page again although its renderer does not answer.
  virtual void reload_unresponsive() = 0;
};

// The runtime's environment asked for ahead (window/win32/runtime_environment.h).
class EnvironmentRequest;

// What a web view needs of the window it lives in.
struct WebViewSite {
  HWND container = nullptr;
  // The window's theme when the web view is made.
  Theme theme = Theme::light;
  // Runs a task on the loop thread later; any thread.
  std::function<void(std::function<void()>)> post;
  // The page asked to close the web view (window.close()). The web view must
  // not be destroyed from inside this call.
  std::function<void()> on_close_requested;
  // The runtime's browser process went, and the web view with it: it is
  // closed for good. The web view must not be destroyed from inside this
  // call.
  std::function<void()> on_browser_gone;
  // The environment asked for before the window was made (see
  // WebViewPreparer); null when none was.
  std::shared_ptr<EnvironmentRequest> prepared_environment;
  // Test hook (Win32TestHooks): origins answered from memory, owned by the
  // platform; null in the product.
  const std::map<std::string, SchemeHandler>* intercepted_origins = nullptr;
};

// Makes the web view of a container. The error is the web view's own text
// ("WebView2 error: ..."); the platform adds "failed to create webview: ".
using WebViewFactory = std::function<Result<std::unique_ptr<WebView>>(WebViewSite site, WebViewOptions options)>;

// Asks, before a web view's window is made, for what the web view needs that
// is slow to start; the factory finds it in the site.
using WebViewPreparer = std::function<std::shared_ptr<EnvironmentRequest>(const WebViewOptions& options)>;

// The runtime's web view, reached through its loader library.
Result<std::unique_ptr<WebView>> create_runtime_webview(WebViewSite site, WebViewOptions options);

}  // namespace corvanel::window::win32
