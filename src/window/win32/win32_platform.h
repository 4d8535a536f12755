// The Win32 layer: the platform seam on Windows. Native top-level windows with
// a container child window that holds the web view; window messages become
// the seam's window events, WM_CLOSE goes through the close-request handler.
// Everything but post() and exit() runs on the thread that made the platform,
// which must be the thread that runs the loop.
#pragma once

#include <windows.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "window/platform.h"
#include "window/win32/wait_or_reload_box.h"
#include "window/win32/webview.h"
#include "window/win32/win32_test_hooks.h"

namespace corvanel::window::win32 {

class Win32Platform final : public Platform {
 public:
  // Makes the process DPI aware and the thread a single-threaded COM
  // apartment with drag and drop.
  // The runtime's web views, each one's environment asked for before its
  // window is made.
  Win32Platform();
  // Web views from the factory, prepared by the preparer when there is one.
  explicit Win32Platform(WebViewFactory webview_factory, WebViewPreparer webview_preparer = {});
  // The runtime's web views, as the product makes them, with the tests'
  // hooks in effect.
  explicit Win32Platform(Win32TestHooks test_hooks);
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  int run(std::function<void()> on_ready) override;
  void exit(int code) override;
  void post(std::function<void()> task) override;
  void set_window_event_handlers(WindowEventHandlers handlers) override;
  Result<void> create_window(const WindowConfig& config, const Icon& icon) override;
  void prepare_webview(const WebViewOptions& options) override;
  Result<void> create_webview(const std::string& window_label, WebViewOptions options) override;
  void destroy_window(const std::string& window_label) override;
  Result<void> evaluate_script(const std::string& webview_label, const std::string& script) override;
  Result<void> navigate(const std::string& webview_label, const std::string& url) override;
  void query_window(const std::string& window_label, QueryReply<WindowState> done) override;
  void query_monitors(const std::string& window_label, QueryReply<MonitorList> done) override;
  void query_cursor_position(QueryReply<PhysicalPosition> done) override;
  void query_webview_bounds(const std::string& webview_label, QueryReply<WebViewBounds> done) override;
  void toggle_maximize(const std::string& window_label, QueryReply<void> done) override;
  void show_and_focus(const std::string& window_label, QueryReply<void> done) override;
  // A message box over the window (window/win32/wait_or_reload_box.h).
  void ask_wait_or_reload(const std::string& window_label, const WaitOrReloadQuestion& question,
                          WaitOrReloadReply reply) override;
  void withdraw_question(const std::string& window_label) override;
  // The runtime's Reload, as its documentation suggests for a renderer
  // that does not answer.
  void reload_unresponsive(const std::string& webview_label) override;

  // The native window of a label; null when there is none.
  HWND native_window(const std::string& window_label) const;
  // Why the platform cannot run, when it cannot: run() reports it and ends
  // with the failure status.
  const std::string& start_error() const { return start_error_; }

 private:
  friend struct Win32TestAccess;
  struct Window;
  static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK window_subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                          DWORD_PTR data);
  static LRESULT CALLBACK container_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK message_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  void emit(WindowEvent event);
  void on_close(Window& window);
  void close_webview(const std::string& window_label);
  // The window without its web view, its container and drop target gone.
  void release_webview(Window& window);
  void on_destroyed(HWND hwnd);
  void fit_container(Window& window);
  void on_theme_setting(Window& window);
  void run_posted_tasks();
  Window* find_by_webview(const std::string& webview_label);

  WebViewFactory webview_factory_;
  WebViewPreparer webview_preparer_;
  Win32TestHooks test_hooks_;
  // What the preparer asked for, for the web view made next.
  std::shared_ptr<EnvironmentRequest> prepared_environment_;
  HWND message_window_ = nullptr;
  std::string start_error_;
  bool ole_initialized_ = false;
  WindowEventHandlers handlers_;
  std::map<std::string, std::unique_ptr<Window>> windows_;

  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
  WaitOrReloadBoxes questions_{[this](std::function<void()> task) { post(std::move(task)); }};
};

}  // namespace corvanel::window::win32
