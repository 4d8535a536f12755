// The engine tells nothing of moves and resizes: while someone listens for
// them, each window's bounds are polled and changes reported as events.
#include "common/json.h"
#include "common/json_writer.h"
#include "window/engine/engine_platform_impl.h"

namespace corvanel::window::engine {
namespace {

// A change is noticed up to about this long after it happens, plus the time of the reply; a
// shorter period would send the engine more commands for each listened-to window.
constexpr auto bounds_poll_period = std::chrono::milliseconds(100);

// A key that is missing or holds no integer gives 0, so a partial reply yields zero fields and not
// an error.
void read_integer(Element element, std::string_view key, std::int64_t& out) {
  if (element[key].get(out) != simdjson::SUCCESS) out = 0;
}

}  // namespace

Bounds EnginePlatform::Impl::read_bounds(Element result) {
  Bounds bounds;
  Element element;
  if (result["bounds"].get(element) != simdjson::SUCCESS) return bounds;
  read_integer(element, "left", bounds.left);
  read_integer(element, "top", bounds.top);
  read_integer(element, "width", bounds.width);
  read_integer(element, "height", bounds.height);
  return bounds;
}

void EnginePlatform::Impl::start_bounds_polling(Window& window) {
  // A running timer makes a second start do nothing. The window id must be present before the
  // timer exists, because poll_bounds dereferences it without a check.
  if (window.bounds_timer != 0 || !window.browser_window_id || !connection_) return;
  std::string label = window.config.label;
  // The timer captures the label and not the window, which may be destroyed between ticks;
  // poll_bounds looks it up afresh.
  window.bounds_timer = loop_.add_timer(bounds_poll_period, [this, label] { poll_bounds(label); });
}

void EnginePlatform::Impl::stop_bounds_polling(Window& window) {
  if (window.bounds_timer != 0) loop_.cancel_timer(window.bounds_timer);
  window.bounds_timer = 0;
}

void EnginePlatform::Impl::poll_bounds(const std::string& label) {
  auto* window = find_window(label);
  // One request at most is under way per window: a tick that comes before the reply is skipped, so
  // a slow engine gathers no backlog.
  if (window == nullptr || window->bounds_in_flight || !connection_) return;
  window->bounds_in_flight = true;
  connection_->send("", "Browser.getWindowBounds", json::object_of("windowId", *window->browser_window_id),
                    [this, label](const Reply& reply) {
                      auto* polled = find_window(label);
                      if (polled == nullptr) return;
                      // Cleared before the error check, or one failed reply would stop all later
                      // polls of this window.
                      polled->bounds_in_flight = false;
                      if (!reply.ok()) return;
                      Bounds now = read_bounds(reply.result);
                      auto before = polled->last_bounds;
                      polled->last_bounds = now;
                      // The first reading has nothing to be compared with and only becomes the
                      // baseline.
                      if (!before) return;
                      // Going from 800x600 to 1024x600 at the same place reports resized alone;
                      // dragging the left edge changes left and width, and reports resized, then
                      // moved.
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

}  // namespace corvanel::window::engine
