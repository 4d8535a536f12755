/*
 * Stands in for a window system with maps in memory: creating a window or web view stores its
 * configuration or options under its label, later calls look the label up, and destroying the
 * window removes the entries. Most requests also append a line to `operations_`, which tests read
 * back in order. One mutex guards the stored state and the task queue, while posted tasks and
 * window events run with it released so that they can call the platform again. Query replies are
 * given before the call returns.
 */
#include "window/fake/recording_platform.h"

#include <algorithm>

namespace corvanel::window {

// Takes `mutex_` itself, and the mutex is not recursive, so callers must record before locking or
// after unlocking.
void RecordingPlatform::record(std::string line) {
  std::lock_guard lock(mutex_);
  operations_.push_back(std::move(line));
}

// Runs on the calling thread. If `on_ready` posts A and B and A calls `exit(3)`, B never runs and
// the result is 3, because the exit code is checked before the next task is taken.
int RecordingPlatform::run(std::function<void()> on_ready) {
  record("run");
  if (on_ready) on_ready();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // Without `keep_running_` the loop does not wait: the first empty queue ends it with 0. With
      // it, only an exit code ends the loop.
      if (keep_running_) {
        wake_.wait(lock, [&] { return exit_code_.has_value() || !tasks_.empty(); });
      }
      if (exit_code_) return *exit_code_;
      if (tasks_.empty()) return 0;
      // The task is moved out under the lock but called after it is released, so it may itself
      // post, exit or create windows.
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void RecordingPlatform::exit(int code) {
  record("exit " + std::to_string(code));
  std::lock_guard lock(mutex_);
  // The first code wins: `exit(2)` followed by `exit(5)` makes `run` return 2, though both calls
  // are recorded.
  if (!exit_code_) exit_code_ = code;
  wake_.notify_all();
}

// Tasks run in the order posted. Posting leaves no line in `operations_`.
void RecordingPlatform::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  wake_.notify_all();
}

void RecordingPlatform::set_window_event_handlers(WindowEventHandlers handlers) {
  handlers_ = std::move(handlers);
}

Result<void> RecordingPlatform::create_window(const WindowConfig& config, const Icon&) {
  record("create_window " + config.label);
  // An armed failure is used once: the attempt is recorded, no window is stored, and the next call
  // succeeds. The text is moved out before `reset` destroys it.
  if (window_failure_) {
    auto error = std::move(*window_failure_);
    window_failure_.reset();
    return make_error(std::move(error));
  }
  std::lock_guard lock(mutex_);
  windows_.push_back(config.label);
  // Creating a label again replaces its configuration.
  window_configs_.insert_or_assign(config.label, config);
  return {};
}

void RecordingPlatform::prepare_webview(const WebViewOptions& options) { record("prepare_webview " + options.label); }

Result<void> RecordingPlatform::create_webview(const std::string& window_label, WebViewOptions options) {
  record("create_webview " + window_label + " " + options.label);
  // Works like the armed failure in `create_window`: recorded, reported once, nothing stored.
  if (webview_failure_) {
    auto error = std::move(*webview_failure_);
    webview_failure_.reset();
    return make_error(std::move(error));
  }
  std::lock_guard lock(mutex_);
  webviews_.insert_or_assign(options.label, std::move(options));
  return {};
}

void RecordingPlatform::destroy_window(const std::string& window_label) {
  record("destroy_window " + window_label);
  bool existed = false;
  {
    std::lock_guard lock(mutex_);
    // `std::erase` removes every entry with this label and returns how many, so a second destroy
    // finds none and raises no second event.
    existed = std::erase(windows_, window_label) > 0;
    window_configs_.erase(window_label);
    webviews_.erase(window_label);
  }
  // Raised after the lock is released, so the handler can query or change the platform; by then
  // the window is already gone from the maps.
  if (existed && handlers_.on_event) {
    WindowEvent event;
    event.kind = WindowEvent::Kind::destroyed;
    event.window_label = window_label;
    handlers_.on_event(event);
  }
}

void RecordingPlatform::set_bounds_events_wanted(const std::string& window_label, bool wanted) {
  record("set_bounds_events_wanted " + window_label + (wanted ? " on" : " off"));
}

Result<void> RecordingPlatform::evaluate_script(const std::string& webview_label, const std::string& script) {
  std::lock_guard lock(mutex_);
  if (!webviews_.contains(webview_label)) return make_error("web view " + webview_label + " is gone");
  // Scripts are kept per web view in call order and are not listed in `operations_`. They outlive
  // the web view, so `scripts_for` still answers after the window is destroyed.
  scripts_[webview_label].push_back(script);
  return {};
}

Result<void> RecordingPlatform::navigate(const std::string& webview_label, const std::string& url) {
  {
    std::lock_guard lock(mutex_);
    if (!webviews_.contains(webview_label)) return make_error("web view " + webview_label + " is gone");
  }
  // Recorded only once the web view is known to exist, so a refused navigation leaves no line.
  record("navigate " + webview_label + " " + url);
  return {};
}

// Builds the state under the lock and replies after releasing it, so `done` may call back into the
// platform.
void RecordingPlatform::query_window(const std::string& window_label, QueryReply<WindowState> done) {
  std::optional<WindowState> state;
  {
    std::lock_guard lock(mutex_);
    auto found = window_configs_.find(window_label);
    if (found != window_configs_.end()) {
      const WindowConfig& config = found->second;
      state.emplace();
      state->title = config.title;
      // A position missing from the configuration reads as 0, and inner equals outer because there
      // is no frame.
      state->outer_position = state->inner_position = {static_cast<std::int32_t>(config.x.value_or(0)),
                                                       static_cast<std::int32_t>(config.y.value_or(0))};
      state->outer_size = state->inner_size = {static_cast<std::uint32_t>(config.width),
                                               static_cast<std::uint32_t>(config.height)};
      state->maximized = config.maximized;
      state->fullscreen = config.fullscreen;
      state->decorated = config.decorations;
      state->resizable = config.resizable;
      state->maximizable = config.maximizable;
      state->minimizable = config.minimizable;
      state->closable = config.closable;
      state->visible = config.visible;
      state->always_on_top = config.always_on_top;
      state->theme = config.theme.value_or(Theme::light);
    }
  }
  if (!state) return done(make_error("window " + window_label + " not found"));
  done(*state);
}

void RecordingPlatform::toggle_maximize(const std::string& window_label, QueryReply<void> done) {
  record("toggle_maximize " + window_label);
  {
    std::lock_guard lock(mutex_);
    auto found = window_configs_.find(window_label);
    if (found == window_configs_.end()) return done(make_error("window " + window_label + " not found"));
    // Flips the stored configuration, which is where `query_window` reads the state from.
    found->second.maximized = !found->second.maximized;
  }
  done({});
}

void RecordingPlatform::show_and_focus(const std::string& window_label, QueryReply<void> done) {
  record("show_and_focus " + window_label);
  bool known = false;
  {
    std::lock_guard lock(mutex_);
    known = window_configs_.contains(window_label);
  }
  if (!known) return done(make_error("window " + window_label + " not found"));
  done({});
}

void RecordingPlatform::ask_wait_or_reload(const std::string& window_label, const WaitOrReloadQuestion& question,
                                           WaitOrReloadReply reply) {
  record("ask_wait_or_reload " + window_label);
  std::lock_guard lock(mutex_);
  questions_.insert_or_assign(window_label, std::make_pair(question, std::move(reply)));
}

// Drops the stored reply without calling it, so the asker gets no answer for a withdrawn question.
void RecordingPlatform::withdraw_question(const std::string& window_label) {
  bool open = false;
  {
    std::lock_guard lock(mutex_);
    open = questions_.erase(window_label) > 0;
  }
  if (open) record("withdraw_question " + window_label);
}

void RecordingPlatform::reload_unresponsive(const std::string& webview_label) {
  record("reload_unresponsive " + webview_label);
}

std::optional<WaitOrReloadQuestion> RecordingPlatform::question(const std::string& window_label) const {
  std::lock_guard lock(mutex_);
  const auto found = questions_.find(window_label);
  if (found == questions_.end()) return std::nullopt;
  return found->second.first;
}

bool RecordingPlatform::answer_question(const std::string& window_label, WaitOrReload choice) {
  WaitOrReloadReply reply;
  {
    std::lock_guard lock(mutex_);
    auto found = questions_.find(window_label);
    if (found == questions_.end()) return false;
    // The reply is moved out and the entry erased before the call, so the reply may ask a new
    // question for the same window without having it erased afterwards. A second answer to the
    // same question returns false.
    reply = std::move(found->second.second);
    questions_.erase(found);
  }
  reply(choice);
  return true;
}

std::vector<std::string> RecordingPlatform::operations() const {
  std::lock_guard lock(mutex_);
  return operations_;
}

std::vector<std::string> RecordingPlatform::scripts_for(const std::string& webview_label) const {
  std::lock_guard lock(mutex_);
  auto found = scripts_.find(webview_label);
  return found == scripts_.end() ? std::vector<std::string>{} : found->second;
}

// The lock covers only the lookup. The pointer refers into the map: it stays valid while other
// labels are added, and ends when `destroy_window` erases this entry.
const WebViewOptions* RecordingPlatform::webview_options(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto found = webviews_.find(label);
  return found == webviews_.end() ? nullptr : &found->second;
}

void RecordingPlatform::raise(const WindowEvent& event) {
  if (handlers_.on_event) handlers_.on_event(event);
}

// With no close handler set, closing is allowed. A refusal changes nothing and records nothing;
// permission goes through `destroy_window`, with its record and its event.
bool RecordingPlatform::request_close(const std::string& window_label) {
  const bool allowed = !handlers_.on_close_requested || handlers_.on_close_requested(window_label);
  if (allowed) destroy_window(window_label);
  return allowed;
}

}  // namespace corvanel::window
