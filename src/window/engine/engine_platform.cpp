// The engine layer's façade and its window table; the rest of the layer is
// in the rooms that engine_platform_impl.h lists.
#include "window/engine/engine_platform.h"

#include "common/json.h"
#include "common/json_writer.h"
#include "window/custom_scheme_url.h"
#include "window/engine/engine_platform_impl.h"

namespace corvanel::window::engine {
namespace {

constexpr std::string_view webview_error_prefix = "failed to create webview: ";

}  // namespace

// Gives an empty view for a missing key or a value that is no string, so callers cannot tell these
// from an empty string. The view points into the parser's memory: copy it if it must outlast the
// reply or event.
std::string_view string_at(Element element, std::string_view key) {
  std::string_view value;
  if (element[key].get(value) != simdjson::SUCCESS) return {};
  return value;
}

WindowEvent window_event(WindowEvent::Kind kind, std::string window_label) {
  WindowEvent event;
  event.kind = kind;
  event.window_label = std::move(window_label);
  return event;
}

EnginePlatform::Impl::Impl(EngineOptions options)
    : options_(std::move(options)), loop_handle_(std::make_shared<LoopHandle>(&loop_)) {}

EnginePlatform::Impl::~Impl() {
  // The handle is shared and may outlive this object, yet it points at loop_, so it is detached
  // before anything is torn down.
  loop_handle_->detach();
  shut_down_engine();
}

int EnginePlatform::Impl::run(std::function<void()> on_ready) {
  if (on_ready) loop_.post(std::move(on_ready));
  start_renderer_watch();
  int code = loop_.run();
  shut_down_engine();
  return code;
}

// Makes only the table entry; no command is sent to the engine. The label must be unused, and
// becomes free again when destroy_window removes the entry.
Result<void> EnginePlatform::Impl::create_window(const WindowConfig& config) {
  if (windows_.contains(config.label)) return make_error("a window labelled " + config.label + " already exists");
  auto window = std::make_unique<Window>();
  window->config = config;
  windows_.emplace(config.label, std::move(window));
  return {};
}

Result<void> EnginePlatform::Impl::create_webview(const std::string& window_label, WebViewOptions options) {
  auto created = set_up_webview(window_label, std::move(options));
  // Every set-up failure gets the same prefix here, so set_up_webview returns the bare reason.
  if (!created) return make_error(std::string(webview_error_prefix) + created.error().message);
  return {};
}

void EnginePlatform::Impl::destroy_window(const std::string& label) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return;
  end_question(*found->second, std::nullopt);
  auto window = std::move(found->second);
  windows_.erase(found);
  stop_bounds_polling(*window);
  if (!window->webview_label.empty()) {
    forget_webview(*window);
    webviews_.erase(window->webview_label);
  }
  if (!window->target_id.empty() && connection_) {
    connection_->send("", "Target.closeTarget", json::object_of("targetId", window->target_id), [](const Reply&) {});
  }
  report(window_event(WindowEvent::Kind::destroyed, label));
}

void EnginePlatform::Impl::set_bounds_events_wanted(const std::string& label, bool wanted) {
  auto* window = find_window(label);
  if (window == nullptr) return;
  // Kept even when polling cannot start yet: start_bounds_polling does nothing before the browser
  // window id and the connection exist, and the flag preserves the wish.
  window->bounds_wanted = wanted;
  if (wanted) {
    start_bounds_polling(*window);
  } else {
    stop_bounds_polling(*window);
  }
}

// Success means that the command was handed to the connection, not that the script ran: the reply
// is ignored, so an exception in the page does not reach the caller.
Result<void> EnginePlatform::Impl::evaluate_script(const std::string& webview_label, const std::string& script) {
  auto* window = window_of_webview(webview_label);
  if (window == nullptr || window->webview_closed || !connection_) {
    return make_error("the web view " + webview_label + " is gone");
  }
  connection_->send_writing(window->session_id, "Runtime.evaluate", evaluate_params_size(script),
                            [&](json::Writer& params) { params.begin_object().key("expression").value(script).end_object(); },
                            [](const Reply&) {});
  return {};
}

Result<void> EnginePlatform::Impl::navigate(const std::string& webview_label, const std::string& url) {
  auto* window = window_of_webview(webview_label);
  if (window == nullptr || window->webview_closed || !connection_) {
    return make_error("the web view " + webview_label + " is gone");
  }
  const auto& options = *window->options;
  connection_->send(window->session_id, "Page.navigate",
                    json::object_of("url", to_engine_url(url, scheme_names(options), options.https_scheme)),
                    [](const Reply&) {});
  return {};
}

void EnginePlatform::Impl::report(const WindowEvent& event) {
  if (handlers_.on_event) handlers_.on_event(event);
}

// The pointer lasts until destroy_window. Code that continues in a callback should keep the label
// and look it up again.
EnginePlatform::Impl::Window* EnginePlatform::Impl::find_window(const std::string& label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

// Two steps: webviews_ gives the window's label for the web view's, and windows_ gives the window.
// Null if either is missing.
EnginePlatform::Impl::Window* EnginePlatform::Impl::window_of_webview(const std::string& webview_label) {
  auto found = webviews_.find(webview_label);
  return found == webviews_.end() ? nullptr : find_window(found->second);
}

const WebViewOptions* EnginePlatform::Impl::options_of(const std::string& webview_label) {
  if (webview_label.empty()) return nullptr;
  auto* window = window_of_webview(webview_label);
  // Points into the window's own options, so it must not be kept beyond the window's life.
  return window != nullptr && !window->webview_closed ? &*window->options : nullptr;
}

// Searches by the page's session id and passes over windows whose web view is not set up or has
// been closed.
EnginePlatform::Impl::Window* EnginePlatform::Impl::main_window_of_session(std::string_view session) {
  for (auto& [label, window] : windows_) {
    if (window->session_id == session && window->options && !window->webview_closed) return window.get();
  }
  return nullptr;
}

// Finds which web view answers for a frame. A frame in the registry names its owner; failing that,
// an id that is a page's target leads to the owner through the page's session; failing both, a
// sole live web view is assumed. Nothing is returned if the web view found is closed or lacks
// options.
std::optional<WebViewRoute> EnginePlatform::Impl::route_of_frame(std::string_view frame_id) {
  const auto* frame = registry_.frame(frame_id);
  // A page's main frame has the page's id, and asks for its document before
  // its frames are reported.
  const auto page_session = registry_.session_of_target(frame_id);
  std::string owner;
  if (frame != nullptr) {
    owner = frame->webview;
  } else if (page_session) {
    owner = registry_.session(*page_session)->webview;
  }
  Window* window = owner.empty() ? nullptr : window_of_webview(owner);
  // The guess is only for frames the registry does not know. A known frame without an owner, or an
  // owner whose window has gone, gets no route, or its requests would be answered by an unrelated
  // web view.
  if (window == nullptr && owner.empty() && frame == nullptr) {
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
    // With one live web view the choice is clear; with two, live is 2 and the request stays
    // without a route.
    if (live == 1) window = only;
  }
  if (window == nullptr || window->webview_closed || !window->options) return std::nullopt;
  // Before its set-up has finished, a web view's page is known by its id
  // alone.
  std::string main_frame = window->target_id;
  // While target_id is still empty, a frame id that has a page session is itself the main frame,
  // so a page's first document request already gets a complete route.
  if (main_frame.empty() && page_session) main_frame = std::string(frame_id);
  // The route carries a plain pointer to the window's options and must be used before the window
  // is destroyed.
  return WebViewRoute{window->webview_label, std::move(main_frame), &*window->options};
}

std::optional<std::string> EnginePlatform::Impl::initial_page_session() {
  // Looks among the sessions listed under the empty web view label and takes the first page that
  // is ready. No result may only mean that the page is not ready yet.
  for (const auto& id : registry_.sessions_of("")) {
    auto* session = registry_.session(id);
    if (session->type == "page" && session->ready) return id;
  }
  return std::nullopt;
}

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
Result<void> EnginePlatform::navigate(const std::string& webview_label, const std::string& url) {
  return impl_->navigate(webview_label, url);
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

void EnginePlatform::show_and_focus(const std::string& window_label, QueryReply<void> done) {
  impl_->show_and_focus(window_label, std::move(done));
}

void EnginePlatform::ask_wait_or_reload(const std::string& window_label, const WaitOrReloadQuestion& question,
                                        WaitOrReloadReply reply) {
  impl_->ask_wait_or_reload(window_label, question, std::move(reply));
}

void EnginePlatform::withdraw_question(const std::string& window_label) { impl_->withdraw_question(window_label); }

void EnginePlatform::reload_unresponsive(const std::string& webview_label) {
  impl_->reload_unresponsive(webview_label);
}

std::unique_ptr<Platform> make_platform(EngineOptions options) {
  return std::make_unique<EnginePlatform>(std::move(options));
}

}  // namespace corvanel::window::engine
