// The engine tells nothing of a renderer that stops answering (its own
// browser would show a dialog of its own; a driven one shows nothing). The
// layer asks each web view's page for the cheapest script there is, one
// question at a time, and reports the page unresponsive when the answer has
// not come within the set time, and again after each further such time, as
// the Windows runtime does; the first answer after that reports it back.
#include <algorithm>
#include <vector>

#include "window/engine/engine_platform_impl.h"

namespace corvanel::window::engine {

void EnginePlatform::Impl::start_renderer_watch() {
  if (watch_timer_ != 0) return;
  // Often enough that a report comes close to the set time, seldom enough
  // to cost nothing.
  const auto period = std::max(std::chrono::milliseconds(100), options_.unresponsive_after / 8);
  watch_timer_ = loop_.add_timer(period, [this] { probe_renderers(); });
}

void EnginePlatform::Impl::probe_renderers() {
  if (!connection_ || !engine_ready_) return;
  // A report may make the host ask, or reload, which changes the windows.
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  const auto now = EventLoop::Clock::now();
  for (const auto& label : labels) {
    if (auto* window = find_window(label)) probe_renderer(*window, now);
  }
}

void EnginePlatform::Impl::probe_renderer(Window& window, EventLoop::Clock::time_point now) {
  if (!window.navigated || window.webview_closed || window.session_id.empty() || !window.options) return;
  if (window.probe_sent) {
    const bool silent = now - *window.probe_sent >= options_.unresponsive_after;
    const bool due = !window.silence_reported || now - *window.silence_reported >= options_.unresponsive_after;
    if (!silent || !due) return;
    window.silence_reported = now;
    if (window.options->renderer_unresponsive_hook) window.options->renderer_unresponsive_hook(true);
    return;
  }
  window.probe_sent = now;
  const std::uint64_t probe = ++window.probe;
  const std::string label = window.config.label;
  connection_->send(window.session_id, "Runtime.evaluate", R"({"expression":"0"})", [this, label, probe](const Reply&) {
    // An error is an answer too: the renderer was there to give it.
    auto* answered = find_window(label);
    if (answered == nullptr || answered->probe != probe) return;
    answered->probe_sent.reset();
    if (!answered->silence_reported) return;
    answered->silence_reported.reset();
    if (answered->options && !answered->webview_closed && answered->options->renderer_unresponsive_hook) {
      answered->options->renderer_unresponsive_hook(false);
    }
  });
}

void EnginePlatform::Impl::reset_renderer_watch(Window& window) {
  ++window.probe;
  window.probe_sent.reset();
  window.silence_reported.reset();
}

void EnginePlatform::Impl::reload_unresponsive(const std::string& webview_label) {
  auto* window = window_of_webview(webview_label);
  if (window == nullptr || window->webview_closed || window->session_id.empty() || !connection_) return;
  reset_renderer_watch(*window);
  connection_->send(window->session_id, "Page.crash", "{}", [](const Reply&) {});
}

}  // namespace corvanel::window::engine
