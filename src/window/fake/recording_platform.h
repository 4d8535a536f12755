// A platform that records what the host asks of it, for unit tests of order
// and options. It has no windows to show: run() calls on_ready, then runs
// posted tasks until exit() is called or nothing is left to do.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "window/platform.h"

namespace corvanel::window {

class RecordingPlatform : public Platform {
 public:
  int run(std::function<void()> on_ready) override;
  void exit(int code) override;
  void post(std::function<void()> task) override;
  void set_window_event_handlers(WindowEventHandlers handlers) override;
  Result<void> create_window(const WindowConfig& config, const Icon& icon) override;
  void prepare_webview(const WebViewOptions& options) override;
  Result<void> create_webview(const std::string& window_label, WebViewOptions options) override;
  void destroy_window(const std::string& window_label) override;
  void set_bounds_events_wanted(const std::string& window_label, bool wanted) override;
  Result<void> evaluate_script(const std::string& webview_label, const std::string& script) override;
  Result<void> navigate(const std::string& webview_label, const std::string& url) override;
  // The window as its configuration made it (scale 1, at its x and y, not
  // focused), with the maximized state that toggle_maximize flips. Monitors,
  // the cursor and web-view bounds keep the seam's "not supported" answer.
  void query_window(const std::string& window_label, QueryReply<WindowState> done) override;
  void toggle_maximize(const std::string& window_label, QueryReply<void> done) override;
  // Records "show_and_focus <label>"; an unknown label is an error.
  void show_and_focus(const std::string& window_label, QueryReply<void> done) override;
  // Records "ask_wait_or_reload <label>" and keeps the question until the
  // test answers it; a window has at most one.
  void ask_wait_or_reload(const std::string& window_label, const WaitOrReloadQuestion& question,
                          WaitOrReloadReply reply) override;
  // Records "withdraw_question <label>" when one was open.
  void withdraw_question(const std::string& window_label) override;
  // Records "reload_unresponsive <label>".
  void reload_unresponsive(const std::string& webview_label) override;

  // What happened, one line an operation: "create_window main", ...
  std::vector<std::string> operations() const;
  std::vector<std::string> scripts_for(const std::string& webview_label) const;
  const WebViewOptions* webview_options(const std::string& label) const;
  const WindowEventHandlers& handlers() const { return handlers_; }

  // Test controls.
  void fail_next_create_window(std::string error) { window_failure_ = std::move(error); }
  void fail_next_create_webview(std::string error) { webview_failure_ = std::move(error); }
  // Keeps run() waiting for posted tasks until exit() (as a real loop does).
  void keep_running_until_exit(bool keep) { keep_running_ = keep; }
  // Delivers a window event as a backend would, on the calling thread.
  void raise(const WindowEvent& event);
  // Asks the close-request rule; destroys the window when it allows.
  bool request_close(const std::string& window_label);
  // The window's open question, if any.
  std::optional<WaitOrReloadQuestion> question(const std::string& window_label) const;
  // Answers the window's open question as the user would; false when none
  // is open.
  bool answer_question(const std::string& window_label, WaitOrReload choice);

 private:
  void record(std::string line);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::optional<int> exit_code_;
  bool keep_running_ = false;
  std::vector<std::string> operations_;
  std::map<std::string, std::vector<std::string>> scripts_;
  std::map<std::string, WebViewOptions> webviews_;
  std::vector<std::string> windows_;
  std::map<std::string, WindowConfig> window_configs_;
  WindowEventHandlers handlers_;
  std::optional<std::string> window_failure_;
  std::optional<std::string> webview_failure_;
  std::map<std::string, std::pair<WaitOrReloadQuestion, WaitOrReloadReply>> questions_;
};

}  // namespace corvanel::window
