// The engine layer: the platform seam implemented by a Chromium process
// driven over its protocol pipe. One engine process serves every window of
// the platform; each window's web view is one of its pages (the app window,
// or a page of its own when headless). Limits: docs/engine-layer.md.
#pragma once

#include <memory>
#include <string>

#include "window/engine/engine_options.h"
#include "window/platform.h"

namespace corvanel::window::engine {

class EnginePlatform : public Platform {
 public:
  explicit EnginePlatform(EngineOptions options);
  ~EnginePlatform() override;

  int run(std::function<void()> on_ready) override;
  void exit(int code) override;
  void post(std::function<void()> task) override;
  void set_window_event_handlers(WindowEventHandlers handlers) override;
  Result<void> create_window(const WindowConfig& config, const Icon& icon) override;
  Result<void> create_webview(const std::string& window_label, WebViewOptions options) override;
  void destroy_window(const std::string& window_label) override;
  void set_bounds_events_wanted(const std::string& window_label, bool wanted) override;
  Result<void> evaluate_script(const std::string& webview_label, const std::string& script) override;
  Result<void> navigate(const std::string& webview_label, const std::string& url) override;
  // Readings from the engine's window and the page's screen; one monitor.
  // No cursor position: the engine does not tell it (see docs/engine-layer.md).
  void query_window(const std::string& window_label, QueryReply<WindowState> done) override;
  void query_monitors(const std::string& window_label, QueryReply<MonitorList> done) override;
  void query_webview_bounds(const std::string& webview_label, QueryReply<WebViewBounds> done) override;
  void toggle_maximize(const std::string& window_label, QueryReply<void> done) override;
  // Un-minimizes the engine's window and activates its page.
  void show_and_focus(const std::string& window_label, QueryReply<void> done) override;
  // A small page of its own in a new window, in a browser context of its
  // own, so that a renderer other than the silent page's shows it.
  void ask_wait_or_reload(const std::string& window_label, const WaitOrReloadQuestion& question,
                          WaitOrReloadReply reply) override;
  void withdraw_question(const std::string& window_label) override;
  // A renderer busy in a script does not load a new document: the engine
  // crashes it (its I/O thread still listens), and the renderer-gone hook
  // follows.
  void reload_unresponsive(const std::string& webview_label) override;

 private:
  // Tests read the layer's state through it (engine_test_access.h).
  friend struct EngineTestAccess;
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The backend for this build, as the program starts it.
std::unique_ptr<Platform> make_platform(EngineOptions options);

}  // namespace corvanel::window::engine
