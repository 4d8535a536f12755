#include "window/engine/engine_platform.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "common/json.h"
#include "common/log.h"
#include "system/ui_language.h"
#include "window/browser_arguments.h"
#include "window/custom_scheme_url.h"
#include "window/engine/chromium_process.h"
#include "window/engine/devtools_connection.h"
#include "window/engine/devtools_pipe.h"
#include "window/engine/event_loop.h"
#include "window/engine/launch_arguments.h"
#include "window/engine/loop_handle.h"
#include "window/engine/page_scripts.h"
#include "window/engine/request_router.h"
#include "window/engine/target_registry.h"
#include "window/ipc_script.h"
#include "window/loader_environment.h"
#include "window/user_data_folder.h"

namespace corvanel::window::engine {
namespace {

constexpr std::string_view log_target = "corvanel::engine";
constexpr std::string_view webview_error_prefix = "failed to create webview: ";
constexpr auto bounds_poll_period = std::chrono::milliseconds(100);
constexpr auto engine_exit_grace = std::chrono::milliseconds(5000);

std::string json_text(std::string_view text) { return json::quote(text); }

std::string_view string_at(Element element, std::string_view key) {
  std::string_view value;
  if (element[key].get(value) != simdjson::SUCCESS) return {};
  return value;
}

std::vector<std::string> scheme_names(const WebViewOptions& options) {
  std::vector<std::string> names;
  for (const auto& [name, handler] : options.custom_schemes) names.push_back(name);
  return names;
}

WindowEvent window_event(WindowEvent::Kind kind, std::string window_label) {
  WindowEvent event;
  event.kind = kind;
  event.window_label = std::move(window_label);
  return event;
}

void read_integer(Element element, std::string_view key, std::int64_t& out) {
  if (element[key].get(out) != simdjson::SUCCESS) out = 0;
}

struct Bounds {
  std::int64_t left = 0, top = 0, width = 0, height = 0;
};

}  // namespace

class EnginePlatform::Impl {
 public:
  explicit Impl(EngineOptions options)
      : options_(std::move(options)), loop_handle_(std::make_shared<LoopHandle>(&loop_)) {}

  ~Impl() {
    loop_handle_->detach();
    shut_down_engine();
  }

  int run(std::function<void()> on_ready) {
    if (on_ready) loop_.post(std::move(on_ready));
    int code = loop_.run();
    shut_down_engine();
    return code;
  }

  void exit(int code) { loop_.request_exit(code); }
  void post(std::function<void()> task) { loop_handle_->post(std::move(task)); }
  void set_handlers(WindowEventHandlers handlers) { handlers_ = std::move(handlers); }

  Result<void> create_window(const WindowConfig& config) {
    if (windows_.contains(config.label)) return make_error("a window labelled " + config.label + " already exists");
    auto window = std::make_unique<Window>();
    window->config = config;
    windows_.emplace(config.label, std::move(window));
    return {};
  }

  Result<void> create_webview(const std::string& window_label, WebViewOptions options) {
    auto created = set_up_webview(window_label, std::move(options));
    if (!created) return make_error(std::string(webview_error_prefix) + created.error().message);
    return {};
  }

  void destroy_window(const std::string& label) {
    auto found = windows_.find(label);
    if (found == windows_.end()) return;
    auto window = std::move(found->second);
    windows_.erase(found);
    stop_bounds_polling(*window);
    if (!window->webview_label.empty()) {
      forget_webview(*window);
      webviews_.erase(window->webview_label);
    }
    if (!window->target_id.empty() && connection_) {
      connection_->send("", "Target.closeTarget", "{\"targetId\":" + json_text(window->target_id) + "}", [](const Reply&) {});
    }
    report(window_event(WindowEvent::Kind::destroyed, label));
  }

  void set_bounds_events_wanted(const std::string& label, bool wanted) {
    auto* window = find_window(label);
    if (window == nullptr) return;
    window->bounds_wanted = wanted;
    if (wanted) {
      start_bounds_polling(*window);
    } else {
      stop_bounds_polling(*window);
    }
  }

  Result<void> evaluate_script(const std::string& webview_label, const std::string& script) {
    auto* window = window_of_webview(webview_label);
    if (window == nullptr || window->webview_closed || !connection_) {
      return make_error("the web view " + webview_label + " is gone");
    }
    connection_->send(window->session_id, "Runtime.evaluate", "{\"expression\":" + json_text(script) + "}",
                      [](const Reply&) {});
    return {};
  }

  // ---- window and web-view queries ------------------------------------------

  void query_window(const std::string& label, QueryReply<WindowState> done) {
    auto* window = live_window(label);
    if (window == nullptr) return done(make_error("window " + label + " not found"));
    read_page(*window, [this, label, done](Result<PageReading> page) {
      if (!page) return done(page.error());
      auto* window = live_window(label);
      if (window == nullptr) return done(make_error("window " + label + " not found"));
      read_window_bounds(*window, [this, label, page = *page, done](Result<BrowserBounds> bounds) {
        if (!bounds) return done(bounds.error());
        auto* window = live_window(label);
        if (window == nullptr) return done(make_error("window " + label + " not found"));
        done(window_state(*window, page, *bounds));
      });
    });
  }

  void query_monitors(const std::string& label, QueryReply<MonitorList> done) {
    // The page's screen stands for the one display the engine tells about.
    Window* window = live_window(label);
    if (window == nullptr) window = any_live_window();
    if (window == nullptr) return done(make_error("window " + label + " not found"));
    read_page(*window, [done](Result<PageReading> page) {
      if (!page) return done(page.error());
      MonitorInfo monitor;
      const double scale = page->scale;
      monitor.position = physical_position(page->screen_left, page->screen_top, scale);
      monitor.size = physical_size(page->screen_width, page->screen_height, scale);
      monitor.work_area_position = physical_position(page->avail_left, page->avail_top, scale);
      monitor.work_area_size = physical_size(page->avail_width, page->avail_height, scale);
      monitor.scale_factor = scale;
      MonitorList list;
      list.monitors.push_back(monitor);
      list.primary = 0;
      list.current = 0;
      done(list);
    });
  }

  void query_webview_bounds(const std::string& webview_label, QueryReply<WebViewBounds> done) {
    auto* window = window_of_webview(webview_label);
    if (window == nullptr || window->webview_closed) return done(make_error("web view " + webview_label + " not found"));
    read_page(*window, [done](Result<PageReading> page) {
      if (!page) return done(page.error());
      // The web view fills its window.
      done(WebViewBounds{{0, 0}, physical_size(page->inner_width, page->inner_height, page->scale)});
    });
  }

  void toggle_maximize(const std::string& label, QueryReply<void> done) {
    auto* window = live_window(label);
    if (window == nullptr) return done(make_error("window " + label + " not found"));
    read_window_bounds(*window, [this, label, done](Result<BrowserBounds> bounds) {
      if (!bounds) return done(bounds.error());
      auto* window = live_window(label);
      if (window == nullptr || !connection_) return done(make_error("window " + label + " not found"));
      const char* next = bounds->state == "maximized" ? "normal" : "maximized";
      connection_->send("", "Browser.setWindowBounds",
                        "{\"windowId\":" + std::to_string(bounds->window_id) + R"(,"bounds":{"windowState":")" + next + "\"}}",
                        [done](const Reply& reply) {
                          if (!reply.ok()) return done(make_error("engine error: " + reply.error));
                          done({});
                        });
    });
  }

  std::size_t held_request_count() const { return router_ ? router_->held_count() : 0; }
  long engine_process_id() const { return process_ ? static_cast<long>(process_->pid()) : -1; }

  void send_page_command(const std::string& webview_label, const std::string& method, const std::string& params,
                         std::function<void(Result<std::string>)> done) {
    auto* window = window_of_webview(webview_label);
    if (window == nullptr || window->webview_closed || !connection_) {
      done(make_error("the web view " + webview_label + " is gone"));
      return;
    }
    connection_->send(window->session_id, method, params, [done = std::move(done)](const Reply& reply) {
      if (!reply.ok()) return done(make_error(reply.error));
      done(std::string(simdjson::minify(reply.result)));
    });
  }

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

  static PhysicalPosition physical_position(double x, double y, double scale) {
    return {static_cast<std::int32_t>(x * scale), static_cast<std::int32_t>(y * scale)};
  }
  static PhysicalSize physical_size(double width, double height, double scale) {
    auto clamp = [](double v) { return v < 0 ? 0u : static_cast<std::uint32_t>(v); };
    return {clamp(width * scale), clamp(height * scale)};
  }

  Window* live_window(const std::string& label) {
    auto* window = find_window(label);
    return window != nullptr && !window->session_id.empty() && connection_ ? window : nullptr;
  }
  Window* any_live_window() {
    for (auto& [label, window] : windows_) {
      if (!window->session_id.empty() && connection_) return window.get();
    }
    return nullptr;
  }

  // The readings run in the page's own world: a page that redefines them
  // misleads only itself about its own window.
  void read_page(Window& window, QueryReply<PageReading> done) {
    static const std::string expression =
        "[innerWidth, innerHeight, devicePixelRatio, document.hasFocus(), document.title, screen.left || 0, "
        "screen.top || 0, screen.width, screen.height, screen.availLeft || 0, screen.availTop || 0, "
        "screen.availWidth, screen.availHeight]";
    connection_->send(window.session_id, "Runtime.evaluate",
                      "{\"expression\":" + json_text(expression) + ",\"returnByValue\":true}",
                      [done](const Reply& reply) {
                        if (!reply.ok()) return done(make_error("engine error: " + reply.error));
                        simdjson::dom::array values;
                        if (reply.result["result"]["value"].get(values) != simdjson::SUCCESS || values.size() != 13) {
                          return done(make_error("engine error: the page gave no reading"));
                        }
                        auto number = [&](std::size_t i) {
                          double v = 0;
                          if (values.at(i).get(v) != simdjson::SUCCESS) {
                            std::int64_t n = 0;
                            if (values.at(i).get(n) == simdjson::SUCCESS) v = static_cast<double>(n);
                          }
                          return v;
                        };
                        PageReading page;
                        page.inner_width = number(0);
                        page.inner_height = number(1);
                        page.scale = number(2) > 0 ? number(2) : 1;
                        bool focused = false;
                        if (values.at(3).get(focused) == simdjson::SUCCESS) page.focused = focused;
                        std::string_view title;
                        if (values.at(4).get(title) == simdjson::SUCCESS) page.title = std::string(title);
                        page.screen_left = number(5);
                        page.screen_top = number(6);
                        page.screen_width = number(7);
                        page.screen_height = number(8);
                        page.avail_left = number(9);
                        page.avail_top = number(10);
                        page.avail_width = number(11);
                        page.avail_height = number(12);
                        done(page);
                      });
  }

  void read_window_bounds(Window& window, QueryReply<BrowserBounds> done) {
    connection_->send("", "Browser.getWindowForTarget", "{\"targetId\":" + json_text(window.target_id) + "}",
                      [done](const Reply& reply) {
                        if (!reply.ok()) return done(make_error("engine error: " + reply.error));
                        BrowserBounds bounds;
                        if (reply.result["windowId"].get(bounds.window_id) != simdjson::SUCCESS) {
                          return done(make_error("engine error: the window is unknown"));
                        }
                        bounds.bounds = read_bounds(reply.result);
                        std::string_view state;
                        if (reply.result["bounds"]["windowState"].get(state) == simdjson::SUCCESS) {
                          bounds.state = std::string(state);
                        }
                        done(bounds);
                      });
  }

  static WindowState window_state(const Window& window, const PageReading& page, const BrowserBounds& browser) {
    const WindowConfig& config = window.config;
    const double scale = page.scale;
    WindowState state;
    state.title = page.title;
    state.scale_factor = scale;
    state.outer_position = physical_position(static_cast<double>(browser.bounds.left),
                                             static_cast<double>(browser.bounds.top), scale);
    state.outer_size = physical_size(static_cast<double>(browser.bounds.width),
                                     static_cast<double>(browser.bounds.height), scale);
    state.inner_size = physical_size(page.inner_width, page.inner_height, scale);
    // The engine's own frame sits above the page and around it evenly.
    const std::int64_t side = std::max<std::int64_t>(0, (state.outer_size.width - std::int64_t{state.inner_size.width}) / 2);
    const std::int64_t top =
        std::max<std::int64_t>(0, std::int64_t{state.outer_size.height} - state.inner_size.height - side);
    state.inner_position = {static_cast<std::int32_t>(state.outer_position.x + side),
                            static_cast<std::int32_t>(state.outer_position.y + top)};
    state.fullscreen = browser.state == "fullscreen";
    state.minimized = browser.state == "minimized";
    state.maximized = browser.state == "maximized";
    state.focused = page.focused;
    state.decorated = config.decorations;
    state.resizable = config.resizable;
    state.maximizable = config.maximizable;
    state.minimizable = config.minimizable;
    state.closable = config.closable;
    state.visible = true;  // the engine cannot hide its window
    state.enabled = true;
    state.always_on_top = config.always_on_top;
    state.theme = window.options ? window.options->theme : Theme::light;
    return state;
  }

  // ---- engine process ------------------------------------------------------

  Result<void> start_engine(const WebViewOptions& options, const WindowConfig& config) {
    auto environment = system::process_environment();
    auto overrides = read_loader_overrides(environment);
    std::filesystem::path executable = options_.executable;
    if (executable.empty()) {
      executable = overrides.browser_executable_folder ? *overrides.browser_executable_folder / "chromium"
                                                       : std::filesystem::path(default_chromium_executable);
    }
    auto arguments = build_browser_arguments(options);
    if (!arguments) return arguments.error();
    if (!options_.headless && !environment("DISPLAY") && !environment("WAYLAND_DISPLAY")) {
      return make_error("engine error: there is no display to show the window on (DISPLAY is not set)");
    }
    LaunchSettings settings;
    settings.headless = options_.headless;
    settings.user_data_folder = effective_user_data_folder(options.user_data_folder, overrides);
    if (settings.user_data_folder.empty()) return make_error("no user-data folder was given");
    if (auto created = ensure_folder(settings.user_data_folder); !created) return created.error();
    settings.browser_arguments = *arguments;
    settings.language = system::ui_language(environment);
    settings.user_agent = options.user_agent;
    settings.incognito = options.incognito;
    settings.title = config.title;
    settings.width = config.width;
    settings.height = config.height;
    if (config.x && config.y) settings.position = {static_cast<int>(*config.x), static_cast<int>(*config.y)};

    // A write to an engine that has just died must fail, not end the host.
    ::signal(SIGPIPE, SIG_IGN);
    auto process = ChromiumProcess::start(executable, launch_arguments(settings), options_.engine_log);
    if (!process) return make_error("engine error: " + process.error().message);
    process_ = std::move(*process);
    int from_browser = process_->from_browser_fd();
    connection_ = std::make_unique<DevToolsConnection>(std::make_unique<DevToolsPipeWriter>(process_->release_input()));
    connection_->set_event_handler(
        [this](std::string_view session, std::string_view method, Element params) { on_event(session, method, params); });
    router_ = std::make_unique<RequestRouter>(*connection_, loop_handle_, options_.intercepted_origins);
    engine_ended_ = false;
    reader_ = std::make_unique<DevToolsPipeReader>(
        from_browser,
        [handle = loop_handle_, this](DevToolsMessage message) {
          auto shared = std::make_shared<DevToolsMessage>(std::move(message));
          handle->post([this, shared] {
            if (connection_) connection_->dispatch(*shared);
          });
        },
        [handle = loop_handle_, this] { handle->post([this] { on_engine_end(); }); });

    auto deadline = EventLoop::Clock::now() + options_.start_timeout;
    auto attached = call("", "Target.setAutoAttach",
                         R"({"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true})", deadline);
    if (attached) attached = call("", "Fetch.enable", router_->fetch_patterns({&options}), deadline);
    if (!options_.headless && attached) {
      // The app window's page: the first page target that shows up.
      bool found = loop_.run_until([&] { return engine_ended_ || initial_page_session().has_value(); }, deadline);
      if (!found || engine_ended_) attached = make_error("the engine's window did not appear");
    }
    if (!attached) {
      std::string reason = attached.error().message;
      auto status = stop_engine_process();
      if (!status.empty()) reason += " (" + status + ")";
      return make_error("engine error: " + reason);
    }
    engine_ready_ = true;
    return {};
  }

  // Closes the pipe (the engine leaves by itself) and reaps the process.
  std::string stop_engine_process() {
    shutting_down_ = true;
    if (connection_) connection_->close();
    std::string status;
    if (process_) status = process_->wait(engine_exit_grace);
    reader_.reset();  // the pipe has reached its end
    if (connection_) connection_->fail_all("the engine has gone");
    router_.reset();
    connection_.reset();
    process_.reset();
    registry_ = TargetRegistry();
    engine_ended_ = true;
    engine_ready_ = false;
    shutting_down_ = false;
    return status;
  }

  void shut_down_engine() {
    if (process_) stop_engine_process();
  }

  void on_engine_end() {
    if (!process_ || shutting_down_) return;
    engine_ended_ = true;
    if (connection_) connection_->fail_all("the engine has gone");
    // An engine that ends during its start fails the web view being made.
    if (!engine_ready_) return;
    std::string status = process_->wait(engine_exit_grace);
    // The status is settled before the windows are reported gone: the host
    // ends the loop with 0 when its last window goes, and the first exit
    // code asked for is the one the loop returns.
    if (status.empty()) {
      loop_.request_exit(0);
    } else {
      std::fprintf(stderr, "engine error: the web engine ended unexpectedly (%s)\n", status.c_str());
      loop_.request_exit(101);
    }
    // The windows went with the engine (its last window was closed, or it
    // died).
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_) labels.push_back(label);
    for (const auto& label : labels) {
      auto found = windows_.find(label);
      if (found == windows_.end()) continue;
      stop_bounds_polling(*found->second);
      webviews_.erase(found->second->webview_label);
      windows_.erase(found);
      report(window_event(WindowEvent::Kind::destroyed, label));
    }
  }

  // ---- commands --------------------------------------------------------------

  Result<void> call(std::string_view session, std::string_view method, std::string_view params,
                    EventLoop::Clock::time_point deadline, std::function<void(Element)> on_result = {}) {
    if (!connection_) return make_error("the engine has gone");
    struct State {
      bool done = false;
      std::string error;
    };
    auto state = std::make_shared<State>();
    connection_->send(session, method, params, [state, on_result = std::move(on_result)](const Reply& reply) {
      state->done = true;
      if (!reply.ok()) {
        state->error = reply.error;
      } else if (on_result) {
        on_result(reply.result);
      }
    });
    if (!loop_.run_until([&] { return state->done; }, deadline)) {
      return make_error(std::string(method) + (loop_.exit_requested() ? ": the loop is ending" : ": no answer in time"));
    }
    if (!state->error.empty()) return make_error(std::string(method) + ": " + state->error);
    return {};
  }

  EventLoop::Clock::time_point deadline() const { return EventLoop::Clock::now() + options_.start_timeout; }

  // ---- web views -------------------------------------------------------------

  Result<void> set_up_webview(const std::string& window_label, WebViewOptions options) {
    auto* window = find_window(window_label);
    if (window == nullptr) return make_error("no window labelled " + window_label);
    if (!window->webview_label.empty()) return make_error("the window already has a web view");
    if (webviews_.contains(options.label)) return make_error("a web view labelled " + options.label + " already exists");
    // The browser arguments are checked for every web view, though only the
    // first one starts the engine.
    if (auto arguments = build_browser_arguments(options); !arguments) return arguments.error();

    bool app_window = false;
    if (!process_) {
      if (auto started = start_engine(options, window->config); !started) return started;
      app_window = !options_.headless;
    }
    auto until = deadline();

    // The page: the app window's own, or a new one.
    std::string target_id;
    if (app_window) {
      auto session = initial_page_session();
      target_id = registry_.session(*session)->target_id;
    } else {
      std::string params = options_.headless ? R"({"url":"about:blank"})" : R"({"url":"about:blank","newWindow":true})";
      auto created = call("", "Target.createTarget", params, until, [&](Element result) {
        target_id = std::string(string_at(result, "targetId"));
      });
      if (!created) return created;
    }
    std::optional<std::string> session_id;
    bool attached = loop_.run_until(
        [&] {
          session_id = registry_.session_of_target(target_id);
          return engine_ended_ || (session_id && registry_.session(*session_id)->ready);
        },
        until);
    if (!attached || engine_ended_ || !session_id) return make_error("engine error: the page did not attach");

    window->webview_label = options.label;
    window->target_id = target_id;
    window->session_id = *session_id;
    window->options = std::move(options);
    webviews_[window->options->label] = window_label;
    const WebViewOptions& opts = *window->options;
    registry_.set_owner(*session_id, opts.label);

    auto failed = [&](Error error) {
      forget_webview(*window);
      webviews_.erase(window->webview_label);
      window->webview_label.clear();
      window->options.reset();
      return error;
    };
    if (auto enabled = call("", "Fetch.enable", router_->fetch_patterns(all_options()), until); !enabled) {
      return failed(enabled.error());
    }
    for (const auto& script : owner_scripts(opts)) {
      if (auto added = call(*session_id, "Page.addScriptToEvaluateOnNewDocument",
                            "{\"source\":" + json_text(script) + "}", until);
          !added) {
        return failed(added.error());
      }
    }
    apply_settings(*session_id, opts);

    // Without a window id there are no bounds to poll; the web view works all
    // the same.
    (void)call("", "Browser.getWindowForTarget", "{\"targetId\":" + json_text(target_id) + "}", until,
                             [&](Element result) {
                               std::int64_t id = 0;
                               if (result["windowId"].get(id) == simdjson::SUCCESS) window->browser_window_id = id;
                             });
    if (!options_.headless) place_window(*window, until);
    if (window->bounds_wanted) start_bounds_polling(*window);

    if (!opts.url.empty()) {
      std::string url = to_engine_url(opts.url, scheme_names(opts), opts.https_scheme);
      window->navigated = true;
      connection_->send(*session_id, "Page.navigate", "{\"url\":" + json_text(url) + "}", [](const Reply&) {});
    }
    if (opts.focused && !options_.headless) connection_->send(*session_id, "Page.bringToFront", "{}");
    return {};
  }

  // The host's scripts for a web view's pages and frames, after the layer's
  // own channel: the input guards, the window.ipc script, then the
  // initialization scripts in list order.
  static std::vector<std::string> owner_scripts(const WebViewOptions& options) {
    std::vector<std::string> scripts;
    if (auto guard = input_guard_script(options); !guard.empty()) scripts.push_back(std::move(guard));
    scripts.emplace_back(ipc_script);
    for (const auto& script : options.initialization_scripts) scripts.push_back(script.source);
    return scripts;
  }

  void apply_settings(const std::string& session_id, const WebViewOptions& options) {
    if (options.javascript_disabled) {
      connection_->send(session_id, "Emulation.setScriptExecutionDisabled", R"({"value":true})");
    }
    std::string scheme = options.theme == Theme::dark ? "dark" : "light";
    connection_->send(session_id, "Emulation.setEmulatedMedia",
                      R"({"features":[{"name":"prefers-color-scheme","value":")" + scheme + "\"}]}");
    std::optional<Color> background;
    if (options.transparent) {
      background = Color{0, 0, 0, 0};
    } else if (options.background_color) {
      background = options.background_color;
      background->alpha = background->alpha == 0 ? 0 : 255;
    }
    if (background) {
      connection_->send(session_id, "Emulation.setDefaultBackgroundColorOverride",
                        "{\"color\":{\"r\":" + std::to_string(background->red) + ",\"g\":" +
                            std::to_string(background->green) + ",\"b\":" + std::to_string(background->blue) +
                            ",\"a\":" + (background->alpha == 0 ? "0" : "1") + "}}");
    }
  }

  // Position and centring of an app window, and its title until the first
  // document names its own.
  void place_window(Window& window, EventLoop::Clock::time_point until) {
    const auto& config = window.config;
    (void)call(window.session_id, "Runtime.evaluate", "{\"expression\":" + json_text("document.title = " + json_text(config.title)) + "}", until);
    if (!window.browser_window_id || !config.center) return;
    std::array<std::int64_t, 4> area{};
    auto measured = call(window.session_id, "Runtime.evaluate",
                         R"({"expression":"[screen.availLeft, screen.availTop, screen.availWidth, screen.availHeight]","returnByValue":true})",
                         until, [&](Element result) {
                           simdjson::dom::array values;
                           if (result["result"]["value"].get(values) != simdjson::SUCCESS) return;
                           std::size_t i = 0;
                           for (auto value : values) {
                             double number = 0;
                             if (i < 4 && value.get(number) == simdjson::SUCCESS) area[i] = static_cast<std::int64_t>(number);
                             ++i;
                           }
                         });
    Bounds outer;
    auto got = call("", "Browser.getWindowBounds", "{\"windowId\":" + std::to_string(*window.browser_window_id) + "}",
                    until, [&](Element result) { outer = read_bounds(result); });
    if (!measured || !got || area[2] == 0) return;
    std::int64_t left = (area[2] - outer.width) / 2 + area[0];
    std::int64_t top = (area[3] - outer.height) / 2 + area[1];
    connection_->send("", "Browser.setWindowBounds",
                      "{\"windowId\":" + std::to_string(*window.browser_window_id) + ",\"bounds\":{\"left\":" +
                          std::to_string(left) + ",\"top\":" + std::to_string(top) + "}}");
  }

  std::vector<const WebViewOptions*> all_options() const {
    std::vector<const WebViewOptions*> all;
    for (const auto& [label, window] : windows_) {
      if (window->options) all.push_back(&*window->options);
    }
    return all;
  }

  // The web view leaves its page: nothing is routed to it any more.
  void forget_webview(Window& window) {
    if (window.webview_label.empty()) return;
    if (router_) {
      for (const auto& frame : registry_.frames_of(window.webview_label)) router_->forget_frame(frame);
    }
    registry_.disown(window.webview_label);
  }

  // A page's window.close(): the web view goes, the window stays, empty.
  void close_webview(Window& window) {
    if (window.webview_closed) return;
    window.webview_closed = true;
    forget_webview(window);
    connection_->send(window.session_id, "Page.navigate", R"({"url":"about:blank"})", [](const Reply&) {});
    auto event = window_event(WindowEvent::Kind::webview_closed, window.config.label);
    event.webview_label = window.webview_label;
    report(event);
  }

  // ---- events from the engine ------------------------------------------------

  void on_event(std::string_view session, std::string_view method, Element params) {
    if (method == "Fetch.requestPaused") {
      if (!router_) return;
      auto route = route_of_frame(string_at(params, "frameId"));
      router_->on_request_paused(params, route ? &*route : nullptr);
    } else if (method == "Target.attachedToTarget") {
      on_attached(session, params);
    } else if (method == "Target.detachedFromTarget") {
      on_detached(std::string(string_at(params, "sessionId")));
    } else if (method == "Inspector.detached") {
      on_detached(std::string(session));
    } else if (method == "Runtime.bindingCalled") {
      on_binding_called(session, params);
    } else if (method == "Runtime.executionContextCreated") {
      Element context;
      std::int64_t id = 0;
      if (params["context"].get(context) != simdjson::SUCCESS || context["id"].get(id) != simdjson::SUCCESS) return;
      std::string_view frame_id;
      if (context["auxData"]["frameId"].get(frame_id) != simdjson::SUCCESS) return;
      registry_.context_created(std::string(session), id, std::string(frame_id));
    } else if (method == "Runtime.executionContextDestroyed") {
      std::int64_t id = 0;
      if (params["executionContextId"].get(id) == simdjson::SUCCESS) registry_.context_destroyed(std::string(session), id);
    } else if (method == "Runtime.executionContextsCleared") {
      registry_.contexts_cleared(std::string(session));
    } else if (method == "Page.frameAttached") {
      registry_.frame_attached(std::string(session), std::string(string_at(params, "frameId")));
    } else if (method == "Page.frameNavigated") {
      on_frame_navigated(session, params);
    } else if (method == "Page.navigatedWithinDocument") {
      registry_.frame_url_changed(std::string(string_at(params, "frameId")), std::string(string_at(params, "url")));
    } else if (method == "Page.frameDetached") {
      if (string_at(params, "reason") == "swap") return;
      std::string frame_id(string_at(params, "frameId"));
      if (router_) router_->forget_frame(frame_id);
      registry_.frame_detached(frame_id);
    } else if (method == "Page.loadEventFired") {
      auto* window = main_window_of_session(session);
      if (window == nullptr || !window->navigated || !window->options->page_load_hook) return;
      const auto* frame = registry_.frame(window->target_id);
      window->options->page_load_hook(PageLoad::finished, frame ? frame->url : std::string());
    }
  }

  void on_attached(std::string_view parent_session, Element params) {
    std::string session_id(string_at(params, "sessionId"));
    Element info;
    if (session_id.empty() || params["targetInfo"].get(info) != simdjson::SUCCESS) return;
    std::string target_id(string_at(info, "targetId"));
    std::string type(string_at(info, "type"));
    std::string_view url = string_at(info, "url");

    if ((type != "page" && type != "iframe") || url.starts_with("devtools://")) {
      // Workers and the engine's own pages: let them run, without us. The
      // developer tools are switched off in this program.
      connection_->send(session_id, "Runtime.runIfWaitingForDebugger", "{}");
      if (url.starts_with("devtools://")) {
        connection_->send("", "Target.closeTarget", "{\"targetId\":" + json_text(target_id) + "}");
      } else {
        connection_->send("", "Target.detachFromTarget", "{\"sessionId\":" + json_text(session_id) + "}");
      }
      return;
    }

    // A frame belongs to the web view of its parent; a popup to that of its
    // opener; a page of our own making gets its owner when it is set up.
    std::string owner;
    if (!parent_session.empty()) {
      if (auto* parent = registry_.session(parent_session)) owner = parent->webview;
    }
    if (std::string_view opener = string_at(info, "openerId"); owner.empty() && !opener.empty()) {
      if (auto opener_session = registry_.session_of_target(opener)) owner = registry_.session(*opener_session)->webview;
    }
    registry_.add_session(session_id, target_id, type, owner);

    connection_->send(session_id, "Page.enable", "{}");
    connection_->send(session_id, "Runtime.enable", "{}");
    connection_->send(session_id, "Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + json_text(channel_script()) + "}");
    const WebViewOptions* options = options_of(owner);
    if (options != nullptr) {
      for (const auto& script : owner_scripts(*options)) {
        connection_->send(session_id, "Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + json_text(script) + "}");
      }
      apply_settings(session_id, *options);
    }
    connection_->send(session_id, "Runtime.addBinding", "{\"name\":" + json_text(channel_binding_name) + "}");
    connection_->send(session_id, "Target.setAutoAttach",
                      R"({"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true})");
    connection_->send(session_id, "Runtime.runIfWaitingForDebugger", "{}", [this, session_id](const Reply&) {
      if (auto* session = registry_.session(session_id)) session->ready = true;
    });
  }

  void on_detached(const std::string& session_id) {
    auto* session = registry_.session(session_id);
    if (session == nullptr) return;
    auto frames = registry_.remove_session(session_id);
    if (router_) {
      for (const auto& frame : frames) router_->forget_frame(frame);
    }
    // A web view's page that went without our asking: its window was closed
    // by the user. The engine cannot keep it open; the host is asked all the
    // same, then told.
    for (auto& [label, window] : windows_) {
      if (window->session_id != session_id) continue;
      std::string window_label = label;
      if (handlers_.on_close_requested) (void)handlers_.on_close_requested(window_label);
      if (!windows_.contains(window_label)) return;  // the host destroyed it
      auto owned = std::move(windows_.at(window_label));
      windows_.erase(window_label);
      stop_bounds_polling(*owned);
      webviews_.erase(owned->webview_label);
      report(window_event(WindowEvent::Kind::destroyed, window_label));
      return;
    }
  }

  void on_frame_navigated(std::string_view session, Element params) {
    Element frame;
    if (params["frame"].get(frame) != simdjson::SUCCESS) return;
    std::string frame_id(string_at(frame, "id"));
    std::string url(string_at(frame, "url"));
    url += string_at(frame, "urlFragment");
    // The frame's previous document is gone, and with it whatever it was
    // still waiting for.
    if (router_) router_->forget_frame(frame_id);
    registry_.frame_navigated(std::string(session), frame_id, url);
    auto* window = main_window_of_session(session);
    if (window != nullptr && window->navigated && frame_id == window->target_id && window->options->page_load_hook) {
      window->options->page_load_hook(PageLoad::started, url);
    }
  }

  void on_binding_called(std::string_view session, Element params) {
    if (string_at(params, "name") != channel_binding_name) return;
    std::string_view payload = string_at(params, "payload");
    std::int64_t context_id = 0;
    if (payload.empty() || params["executionContextId"].get(context_id) != simdjson::SUCCESS) return;
    const std::string* frame_id = registry_.frame_of_context(session, context_id);
    if (frame_id == nullptr) return;
    const FrameInfo* frame = registry_.frame(*frame_id);
    if (frame == nullptr) return;
    char kind = payload.front();
    std::string_view text = payload.substr(1);

    Window* window = frame->webview.empty() ? nullptr : window_of_webview(frame->webview);
    bool main_frame = window != nullptr && *frame_id == window->target_id;
    switch (kind) {
      case channel_message:
        if (window != nullptr && !window->webview_closed && window->options->web_message_handler) {
          window->options->web_message_handler(frame->url, std::string(text));
        }
        break;
      case channel_close:
        if (main_frame) {
          close_webview(*window);
        } else if (auto* info = registry_.session(session); info != nullptr && info->type == "page" &&
                                                             *frame_id == info->target_id && window == nullptr) {
          // A popup closing itself.
          connection_->send("", "Target.closeTarget", "{\"targetId\":" + json_text(*frame_id) + "}");
        }
        break;
      case channel_focus:
      case channel_blur:
        if (main_frame) {
          report(window_event(kind == channel_focus ? WindowEvent::Kind::focused : WindowEvent::Kind::blurred, window->config.label));
        }
        break;
      default:  // channel_non_string and anything else: dropped
        break;
    }
  }

  // ---- bounds --------------------------------------------------------------------

  static Bounds read_bounds(Element result) {
    Bounds bounds;
    Element element;
    if (result["bounds"].get(element) != simdjson::SUCCESS) return bounds;
    read_integer(element, "left", bounds.left);
    read_integer(element, "top", bounds.top);
    read_integer(element, "width", bounds.width);
    read_integer(element, "height", bounds.height);
    return bounds;
  }

  void start_bounds_polling(Window& window) {
    if (window.bounds_timer != 0 || !window.browser_window_id || !connection_) return;
    std::string label = window.config.label;
    window.bounds_timer = loop_.add_timer(bounds_poll_period, [this, label] { poll_bounds(label); });
  }

  void stop_bounds_polling(Window& window) {
    if (window.bounds_timer != 0) loop_.cancel_timer(window.bounds_timer);
    window.bounds_timer = 0;
  }

  void poll_bounds(const std::string& label) {
    auto* window = find_window(label);
    if (window == nullptr || window->bounds_in_flight || !connection_) return;
    window->bounds_in_flight = true;
    connection_->send("", "Browser.getWindowBounds", "{\"windowId\":" + std::to_string(*window->browser_window_id) + "}",
                      [this, label](const Reply& reply) {
                        auto* polled = find_window(label);
                        if (polled == nullptr) return;
                        polled->bounds_in_flight = false;
                        if (!reply.ok()) return;
                        Bounds now = read_bounds(reply.result);
                        auto before = polled->last_bounds;
                        polled->last_bounds = now;
                        if (!before) return;
                        if (now.width != before->width || now.height != before->height) {
                          auto event = window_event(WindowEvent::Kind::resized, label);
                          event.size = {static_cast<std::uint32_t>(now.width), static_cast<std::uint32_t>(now.height)};
                          report(event);
                        }
                        if (now.left != before->left || now.top != before->top) {
                          auto event = window_event(WindowEvent::Kind::moved, label);
                          event.position = {static_cast<std::int32_t>(now.left), static_cast<std::int32_t>(now.top)};
                          report(event);
                        }
                      });
  }

  // ---- lookups ---------------------------------------------------------------------

  void report(const WindowEvent& event) {
    if (handlers_.on_event) handlers_.on_event(event);
  }

  Window* find_window(const std::string& label) {
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
  }

  Window* window_of_webview(const std::string& webview_label) {
    auto found = webviews_.find(webview_label);
    return found == webviews_.end() ? nullptr : find_window(found->second);
  }

  const WebViewOptions* options_of(const std::string& webview_label) {
    if (webview_label.empty()) return nullptr;
    auto* window = window_of_webview(webview_label);
    return window != nullptr && !window->webview_closed ? &*window->options : nullptr;
  }

  // The window whose web view's main page this session is.
  Window* main_window_of_session(std::string_view session) {
    for (auto& [label, window] : windows_) {
      if (window->session_id == session && window->options && !window->webview_closed) return window.get();
    }
    return nullptr;
  }

  std::optional<WebViewRoute> route_of_frame(std::string_view frame_id) {
    std::string owner;
    if (const auto* frame = registry_.frame(frame_id)) owner = frame->webview;
    Window* window = owner.empty() ? nullptr : window_of_webview(owner);
    if (window == nullptr && owner.empty() && registry_.frame(frame_id) == nullptr) {
      // Requests of frames not yet reported (and of workers) go to the only
      // web view there is.
      Window* only = nullptr;
      int live = 0;
      for (auto& [label, candidate] : windows_) {
        if (candidate->options && !candidate->webview_closed) {
          only = candidate.get();
          ++live;
        }
      }
      if (live == 1) window = only;
    }
    if (window == nullptr || window->webview_closed || !window->options) return std::nullopt;
    return WebViewRoute{window->webview_label, window->target_id, &*window->options};
  }

  // The app window's page: the only page the engine opens by itself, set up
  // and not yet given to a web view.
  std::optional<std::string> initial_page_session() {
    for (const auto& id : registry_.sessions_of("")) {
      auto* session = registry_.session(id);
      if (session->type == "page" && session->ready) return id;
    }
    return std::nullopt;
  }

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
  bool engine_ready_ = false;
  bool shutting_down_ = false;

  std::map<std::string, std::unique_ptr<Window>> windows_;
  std::map<std::string, std::string> webviews_;  // web view label -> window label
};

EnginePlatform::EnginePlatform(EngineOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
EnginePlatform::~EnginePlatform() = default;
int EnginePlatform::run(std::function<void()> on_ready) { return impl_->run(std::move(on_ready)); }
void EnginePlatform::exit(int code) { impl_->exit(code); }
void EnginePlatform::post(std::function<void()> task) { impl_->post(std::move(task)); }
void EnginePlatform::set_window_event_handlers(WindowEventHandlers handlers) { impl_->set_handlers(std::move(handlers)); }
Result<void> EnginePlatform::create_window(const WindowConfig& config, const Icon&) { return impl_->create_window(config); }
Result<void> EnginePlatform::create_webview(const std::string& window_label, WebViewOptions options) {
  return impl_->create_webview(window_label, std::move(options));
}
void EnginePlatform::destroy_window(const std::string& window_label) { impl_->destroy_window(window_label); }
void EnginePlatform::set_bounds_events_wanted(const std::string& window_label, bool wanted) {
  impl_->set_bounds_events_wanted(window_label, wanted);
}
Result<void> EnginePlatform::evaluate_script(const std::string& webview_label, const std::string& script) {
  return impl_->evaluate_script(webview_label, script);
}
void EnginePlatform::query_window(const std::string& window_label, QueryReply<WindowState> done) {
  impl_->query_window(window_label, std::move(done));
}
void EnginePlatform::query_monitors(const std::string& window_label, QueryReply<MonitorList> done) {
  impl_->query_monitors(window_label, std::move(done));
}
void EnginePlatform::query_webview_bounds(const std::string& webview_label, QueryReply<WebViewBounds> done) {
  impl_->query_webview_bounds(webview_label, std::move(done));
}
void EnginePlatform::toggle_maximize(const std::string& window_label, QueryReply<void> done) {
  impl_->toggle_maximize(window_label, std::move(done));
}
std::size_t EnginePlatform::held_request_count() const { return impl_->held_request_count(); }
long EnginePlatform::engine_process_id() const { return impl_->engine_process_id(); }
void EnginePlatform::send_page_command(const std::string& webview_label, const std::string& method,
                                       const std::string& params, std::function<void(Result<std::string>)> done) {
  impl_->send_page_command(webview_label, method, params, std::move(done));
}

std::unique_ptr<Platform> make_platform(EngineOptions options) {
  return std::make_unique<EnginePlatform>(std::move(options));
}

}  // namespace corvanel::window::engine
