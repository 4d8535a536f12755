// The engine layer's private implementation, shared by its rooms and seen by
// nothing outside this folder:
//   engine_platform.cpp   the façade, the window table and its lookups
//   engine_process.cpp    starting, calling and ending the engine process
//   webview_setup.cpp     a web view's page, scripts, settings and placement
//   protocol_events.cpp   what the engine reports, by method name
//   document_failures.cpp main documents that could not be loaded
//   window_readings.cpp   the window, monitor and web-view queries, window operations
//   bounds_poller.cpp     polling the window's bounds for move and resize
//   renderer_watch.cpp    probing each page for a renderer that stops answering
//   question_window.cpp   the wait-or-reload question, in a window of its own
//   engine_test_access.cpp  what tests read (engine_test_access.h)
// Everything here runs on the loop thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/engine/chromium_process.h"
#include "window/engine/devtools_connection.h"
#include "window/engine/devtools_pipe.h"
#include "window/engine/engine_platform.h"
#include "window/engine/event_loop.h"
#include "window/engine/loop_handle.h"
#include "window/engine/request_router.h"
#include "window/engine/target_registry.h"

namespace corvanel::window::engine {

// The loop's status when the engine died and no web view could be made
// again.
inline constexpr int exit_status_engine_crash = 101;

// Every page and frame is held before its first script until it is set up.
inline constexpr std::string_view auto_attach_params =
    R"({"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true})";

// A member of a protocol object as a string; empty when absent or not one.
std::string_view string_at(Element element, std::string_view key);
WindowEvent window_event(WindowEvent::Kind kind, std::string window_label);
// Whether a paused request is at its response stage (a status or a failure).
bool is_response_stage(Element paused);
// Room for Runtime.evaluate's params around a script written as a JSON
// string: its escapes grow it a little (quotes in a JSON answer, mostly).
inline std::size_t evaluate_params_size(std::string_view script) { return script.size() + script.size() / 8 + 128; }

// A window's outer rectangle as the engine reports it.
struct Bounds {
  std::int64_t left = 0, top = 0, width = 0, height = 0;
};

class EnginePlatform::Impl {
 public:
  explicit Impl(EngineOptions options);
  ~Impl();

  // ---- the façade's operations (engine_platform.cpp, window_readings.cpp)
  int run(std::function<void()> on_ready);
  void exit(int code) { loop_.request_exit(code); }
  void post(std::function<void()> task) { loop_handle_->post(std::move(task)); }
  void set_handlers(WindowEventHandlers handlers) { handlers_ = std::move(handlers); }
  Result<void> create_window(const WindowConfig& config);
  Result<void> create_webview(const std::string& window_label, WebViewOptions options);
  void destroy_window(const std::string& label);
  void set_bounds_events_wanted(const std::string& label, bool wanted);
  Result<void> evaluate_script(const std::string& webview_label, const std::string& script);
  Result<void> navigate(const std::string& webview_label, const std::string& url);
  void query_window(const std::string& label, QueryReply<WindowState> done);
  void query_monitors(const std::string& label, QueryReply<MonitorList> done);
  void query_webview_bounds(const std::string& webview_label, QueryReply<WebViewBounds> done);
  void toggle_maximize(const std::string& label, QueryReply<void> done);
  void show_and_focus(const std::string& label, QueryReply<void> done);
  void ask_wait_or_reload(const std::string& label, const WaitOrReloadQuestion& question, WaitOrReloadReply reply);
  void withdraw_question(const std::string& label);
  void reload_unresponsive(const std::string& webview_label);

  // ---- what tests read (engine_test_access.cpp)
  std::size_t held_request_count() const { return router_ ? router_->held_count() : 0; }
  long engine_process_id() const { return process_ ? static_cast<long>(process_->pid()) : -1; }
  void send_page_command(const std::string& webview_label, const std::string& method, const std::string& params,
                         std::function<void(Result<std::string>)> done);
  std::size_t questions_asked() const { return questions_asked_; }
  // Clicks a button of the window's open question, as the user would;
  // false when none is shown yet.
  bool click_question_button(const std::string& label, std::string_view button);
  std::optional<WaitOrReloadQuestion> open_question(const std::string& label);

 private:
  struct Window {
    WindowConfig config;
    std::string webview_label;
    std::optional<WebViewOptions> options;
    std::string target_id;
    std::string session_id;
    bool webview_closed = false;
    // Loads are reported from the first navigation on, not for the neutral
    // page the window opened on.
    bool navigated = false;
    std::optional<std::int64_t> browser_window_id;
    bool bounds_wanted = false;
    std::uint64_t bounds_timer = 0;
    bool bounds_in_flight = false;
    std::optional<Bounds> last_bounds;
    // The renderer watch: the probe not yet answered, numbered so that the
    // answer of an earlier document is not taken for this one's, and when
    // the page's silence was last reported.
    std::optional<EventLoop::Clock::time_point> probe_sent;
    std::uint64_t probe = 0;
    std::optional<EventLoop::Clock::time_point> silence_reported;
    // The open question over the window, in a page of its own browser
    // context (so in another renderer than the silent page's); numbered so
    // that the end of a withdrawn one is not taken for an answer.
    std::uint64_t question = 0;
    std::string question_context;
    std::string question_target;
    std::string question_session;  // once its page has loaded
    WaitOrReloadQuestion question_text;
    WaitOrReloadReply question_reply;
  };

  // What a page tells of its window and screen, in CSS pixels.
  struct PageReading {
    double inner_width = 0, inner_height = 0, scale = 1;
    bool focused = false;
    std::string title;
    double screen_left = 0, screen_top = 0, screen_width = 0, screen_height = 0;
    double avail_left = 0, avail_top = 0, avail_width = 0, avail_height = 0;
  };
  struct BrowserBounds {
    std::int64_t window_id = 0;
    Bounds bounds;
    std::string state;  // "normal", "minimized", "maximized", "fullscreen"
  };

  // ---- lookups (engine_platform.cpp)
  void report(const WindowEvent& event);
  Window* find_window(const std::string& label);
  Window* window_of_webview(const std::string& webview_label);
  const WebViewOptions* options_of(const std::string& webview_label);
  // The window whose web view's main page this session is.
  Window* main_window_of_session(std::string_view session);
  std::optional<WebViewRoute> route_of_frame(std::string_view frame_id);
  // The app window's page: the only page the engine opens by itself, set up
  // and not yet given to a web view.
  std::optional<std::string> initial_page_session();

  // ---- the engine process (engine_process.cpp)
  // The window is placed as its configuration says, or where it was last
  // seen when it is made again.
  Result<void> start_engine(const WebViewOptions& options, const Window& window);
  // Closes the pipe (the engine leaves by itself) and reaps the process.
  std::string stop_engine_process();
  void shut_down_engine();
  void on_engine_end();
  // Ends the loop with the code, every window reported destroyed.
  void end_with_windows(int code);
  // The engine died: its web views are reported gone to their owners, who
  // may make them again in their windows; without any owner that can, the
  // loop ends with the failure status.
  void on_engine_crash(const std::string& status);
  // Lets go of a dead engine, so that the next web view starts another.
  void discard_engine();
  // The window without its web view, as before its first one; it keeps its
  // configuration and its last bounds.
  void empty_window(Window& window);
  // Sends a command and runs the loop until its reply or the deadline.
  Result<void> call(std::string_view session, std::string_view method, std::string_view params,
                    EventLoop::Clock::time_point deadline, std::function<void(Element)> on_result = {});
  EventLoop::Clock::time_point deadline() const { return EventLoop::Clock::now() + options_.start_timeout; }
  // One command of a batch: sent with the others at once, its reply awaited
  // with theirs. A failed optional command is not the batch's failure.
  struct Command {
    std::string session;
    std::string_view method;
    std::string params;
    std::function<void(Element)> on_result = {};
    bool optional = false;
  };
  // Sends every command without waiting between them (the engine runs one
  // session's commands in order) and runs the loop until every reply or the
  // deadline; the first failure in list order is the result.
  Result<void> call_all(std::vector<Command> commands, EventLoop::Clock::time_point deadline);

  // ---- web views (webview_setup.cpp)
  Result<void> set_up_webview(const std::string& window_label, WebViewOptions options);
  // A new page for the web view, the next top-level page to attach without
  // an opener taken for it; its target id.
  Result<std::string> create_page(const WebViewOptions& options, bool widen_interception,
                                  EventLoop::Clock::time_point until);
  // The host's scripts for a web view's pages and frames, after the layer's
  // own channel: the input guards, the window.ipc script, then the
  // initialization scripts in list order.
  static std::vector<std::string> owner_scripts(const WebViewOptions& options);
  void apply_settings(const std::string& session_id, const WebViewOptions& options);
  // Position and centring of an app window, and its title until the first
  // document names its own.
  void place_window(Window& window, EventLoop::Clock::time_point until);
  // Reads the window's bounds once, so that a window made again after its
  // engine died opens there even when nobody polls them.
  void remember_bounds(Window& window);
  std::vector<const WebViewOptions*> all_options() const;
  // The web view leaves its page: nothing is routed to it any more.
  void forget_webview(Window& window);
  // A page's window.close(): the web view goes, the window stays, empty.
  void close_webview(Window& window);

  // ---- protocol events (protocol_events.cpp)
  void on_event(std::string_view session, std::string_view method, Element params);
  void on_attached(std::string_view parent_session, Element params);
  void on_detached(const std::string& session_id);
  void on_frame_navigated(std::string_view session, Element params);
  // The renderer of a session's page or frame went, with its documents.
  void on_target_crashed(std::string_view session);
  void on_binding_called(std::string_view session, Element params);
  // Answers a web message in the script context that sent it.
  MessageReply reply_to_context(std::string session_id, std::int64_t context_id);
  void on_load_event_fired(std::string_view session);

  // ---- failed documents (document_failures.cpp)
  void on_response_paused(Element params);
  // The window whose web view's main frame this is, once it has navigated.
  Window* window_of_main_frame(std::string_view frame_id);

  // ---- window readings (window_readings.cpp)
  static PhysicalPosition physical_position(double x, double y, double scale);
  static PhysicalSize physical_size(double width, double height, double scale);
  Window* live_window(const std::string& label);
  Window* any_live_window();
  // The readings run in the page's own world: a page that redefines them
  // misleads only itself about its own window.
  void read_page(Window& window, QueryReply<PageReading> done);
  void read_window_bounds(Window& window, QueryReply<BrowserBounds> done);
  static WindowState window_state(const Window& window, const PageReading& page, const BrowserBounds& browser);

  // ---- the renderer watch (renderer_watch.cpp)
  void start_renderer_watch();
  void probe_renderers();
  void probe_renderer(Window& window, EventLoop::Clock::time_point now);
  // The page's document changed or went: no probe of it is awaited.
  void reset_renderer_watch(Window& window);

  // ---- the question (question_window.cpp)
  // The question's browser context was made (empty: it could not be); its
  // window opens there, unless the question was withdrawn meanwhile.
  void open_question_window(const std::string& label, std::uint64_t asked, std::string_view context);
  // The window whose question is shown by that target.
  Window* window_of_question(std::string_view target_id);
  // The question's own document is in its page: its words go in, and its
  // answer is awaited.
  void on_question_shown(Window& window, const std::string& session_id);
  // The question's reply, once; its page goes.
  void end_question(Window& window, std::optional<WaitOrReload> answer);

  // ---- bounds (bounds_poller.cpp)
  static Bounds read_bounds(Element result);
  void start_bounds_polling(Window& window);
  void stop_bounds_polling(Window& window);
  void poll_bounds(const std::string& label);

  EngineOptions options_;
  EventLoop loop_;
  std::shared_ptr<LoopHandle> loop_handle_;
  WindowEventHandlers handlers_;

  std::unique_ptr<ChromiumProcess> process_;
  std::unique_ptr<DevToolsConnection> connection_;
  std::unique_ptr<DevToolsPipeReader> reader_;
  std::unique_ptr<RequestRouter> router_;
  TargetRegistry registry_;
  bool engine_ended_ = false;
  // While the engine starts, the pages that attach are its own first ones.
  bool engine_starting_ = false;
  bool engine_ready_ = false;
  bool shutting_down_ = false;

  std::map<std::string, std::unique_ptr<Window>> windows_;
  std::map<std::string, std::string> webviews_;  // web view label -> window label
  // The web view whose page a set-up is creating: the next top-level page
  // that attaches without an opener is its.
  std::string pending_page_owner_;
  std::uint64_t watch_timer_ = 0;
  std::uint64_t next_question_ = 0;
  std::size_t questions_asked_ = 0;
};

}  // namespace corvanel::window::engine
