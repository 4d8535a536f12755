// Starting the engine process, calling it and waiting for the answer, and
// ending it: by us (the pipe closes), by the user (its last window closed) or
// by a fault.
#include <cstdio>

#include "window/browser_arguments.h"
#include "window/engine/engine_platform_impl.h"
#include "window/engine/launch_arguments.h"
#include "window/loader_environment.h"
#include "system/ui_language.h"
#include "window/user_data_folder.h"

namespace corvanel::window::engine {
namespace {

// The longest wait for the process to leave, after we close its pipe and also after its pipe has
// ended by itself.
constexpr auto engine_exit_grace = std::chrono::milliseconds(5000);

}  // namespace

Result<void> EnginePlatform::Impl::start_engine(const WebViewOptions& options, const Window& window) {
  const WindowConfig& config = window.config;
  auto environment = system::process_environment();
  auto overrides = read_loader_overrides(environment);
  std::filesystem::path executable = options_.executable;
  if (executable.empty()) {
    executable = overrides.browser_executable_folder
                     ? std::filesystem::path(*overrides.browser_executable_folder) / "chromium"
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
  if (auto created = ensure_folder(settings.user_data_folder.string()); !created) return created.error();
  settings.browser_arguments = *arguments;
  settings.language = system::ui_language(environment);
  settings.user_agent = options.user_agent;
  settings.incognito = options.incognito;
  settings.title = config.title;
  settings.width = config.width;
  settings.height = config.height;
  if (config.x && config.y) settings.position = {static_cast<int>(*config.x), static_cast<int>(*config.y)};
  // A window made again after its engine died opens where it was last seen.
  if (const auto& last = window.last_bounds; last && last->width > 0 && last->height > 0) {
    settings.width = static_cast<double>(last->width);
    settings.height = static_cast<double>(last->height);
    settings.position = {static_cast<int>(last->left), static_cast<int>(last->top)};
  }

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
  // Both at once: each round trip here delays the first page.
  std::vector<Command> first;
  first.push_back({"", "Target.setAutoAttach", std::string(auto_attach_params)});
  first.push_back({"", "Fetch.enable", router_->fetch_patterns({&options})});
  engine_starting_ = true;
  auto attached = call_all(std::move(first), deadline);
  engine_starting_ = false;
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

// The order matters: closing the connection lets the engine leave, the wait collects its status,
// and only then are the reader and the rest dropped. The returned status is empty when there is
// nothing to tell.
std::string EnginePlatform::Impl::stop_engine_process() {
  shutting_down_ = true;
  if (connection_) connection_->close();
  std::string status;
  if (process_) status = process_->wait(engine_exit_grace);
  reader_.reset();  // the pipe has reached its end
  // Replies still awaited are answered with an error while the connection exists, so their
  // callbacks are not left hanging.
  if (connection_) connection_->fail_all("the engine has gone");
  // The router was built on a reference to the connection, so it goes first.
  router_.reset();
  connection_.reset();
  process_.reset();
  // Sessions and targets of the old engine mean nothing to the next one.
  registry_ = TargetRegistry();
  engine_ended_ = true;
  engine_ready_ = false;
  shutting_down_ = false;
  return status;
}

// A second call does nothing, since stopping resets the process.
void EnginePlatform::Impl::shut_down_engine() {
  if (process_) stop_engine_process();
}

void EnginePlatform::Impl::on_engine_end() {
  if (!process_ || shutting_down_) return;
  engine_ended_ = true;
  if (connection_) connection_->fail_all("the engine has gone");
  // An engine that ends during its start fails the web view being made.
  if (!engine_ready_) return;
  std::string status = process_->wait(engine_exit_grace);
  // A clean exit is the engine's own end: its last window was closed by the
  // user. Anything else (a signal, a failure status) is a crash, which the
  // web views' owner may recover from.
  if (status.empty()) {
    end_with_windows(0);
  } else {
    on_engine_crash(status);
  }
}

void EnginePlatform::Impl::end_with_windows(int code) {
  // The status is settled before the windows are reported gone: the host
  // ends the loop with 0 when its last window goes, and the first exit code
  // asked for is the one the loop returns.
  loop_.request_exit(code);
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

void EnginePlatform::Impl::on_engine_crash(const std::string& status) {
  std::fprintf(stderr, "engine error: the web engine ended unexpectedly (%s)\n", status.c_str());
  // Every web view went with the engine. Those whose owner can make them
  // again keep their windows, emptied, for the next engine; the rest end as
  // before.
  std::vector<BrowserGoneHook> reports;
  for (auto& [label, window] : windows_) {
    if (!window->options || window->webview_closed || !window->options->browser_gone_hook) continue;
    reports.push_back(window->options->browser_gone_hook);
  }
  if (reports.empty()) return end_with_windows(exit_status_engine_crash);
  discard_engine();
  std::vector<std::string> gone;
  for (auto& [label, window] : windows_) {
    const bool kept = window->options && !window->webview_closed && window->options->browser_gone_hook;
    if (kept) {
      empty_window(*window);
    } else {
      gone.push_back(label);
    }
  }
  for (const auto& label : gone) {
    windows_.erase(label);
    report(window_event(WindowEvent::Kind::destroyed, label));
  }
  for (const auto& report_gone : reports) report_gone();
}

void EnginePlatform::Impl::discard_engine() {
  reader_.reset();  // the pipe has reached its end
  router_.reset();
  connection_.reset();
  process_.reset();
  registry_ = TargetRegistry();
  pending_page_owner_.clear();
  engine_ready_ = false;
}

void EnginePlatform::Impl::empty_window(Window& window) {
  stop_bounds_polling(window);
  webviews_.erase(window.webview_label);
  window.webview_label.clear();
  window.options.reset();
  window.target_id.clear();
  window.session_id.clear();
  window.webview_closed = false;
  window.navigated = false;
  window.browser_window_id.reset();
  window.bounds_in_flight = false;
  reset_renderer_watch(window);
}

// Other tasks, events and timers run during the wait, so a caller must not assume that the window
// table is unchanged afterwards.
Result<void> EnginePlatform::Impl::call(std::string_view session, std::string_view method, std::string_view params,
                  EventLoop::Clock::time_point deadline, std::function<void(Element)> on_result) {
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

Result<void> EnginePlatform::Impl::call_all(std::vector<Command> commands, EventLoop::Clock::time_point deadline) {
  if (!connection_) return make_error("the engine has gone");
  struct State {
    std::size_t waiting = 0;
    std::vector<std::string> errors;
    bool abandoned = false;  // past the deadline: late replies touch nothing
  };
  auto state = std::make_shared<State>();
  state->waiting = commands.size();
  // One slot per command keeps the errors in list order: if the third command fails first and the
  // first one later, the first one's error is returned.
  state->errors.resize(commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    connection_->send(commands[i].session, commands[i].method, commands[i].params,
                      [state, i, on_result = std::move(commands[i].on_result)](const Reply& reply) {
                        // Failed replies count too, so an error does not hold the batch until the
                        // deadline.
                        --state->waiting;
                        if (state->abandoned) return;
                        if (!reply.ok()) {
                          state->errors[i] = reply.error;
                        } else if (on_result) {
                          on_result(reply.result);
                        }
                      });
  }
  if (!loop_.run_until([&] { return state->waiting == 0; }, deadline)) {
    // From here on the callbacks must not run, as they may refer to variables of a caller that has
    // returned.
    state->abandoned = true;
    // The message names the first command, even when a later one is the unanswered one.
    const std::string_view method = commands.empty() ? std::string_view() : commands.front().method;
    return make_error(std::string(method) + (loop_.exit_requested() ? ": the loop is ending" : ": no answer in time"));
  }
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // An optional command's error is passed over, but its reply is still waited for.
    if (!state->errors[i].empty() && !commands[i].optional) {
      return make_error(std::string(commands[i].method) + ": " + state->errors[i]);
    }
  }
  return {};
}

}  // namespace corvanel::window::engine
