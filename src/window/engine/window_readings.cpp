// The queries a page's commands make of its window, its monitor and its web
// view, answered from the page's own readings and the engine's window; and
// the window operations (maximize toggle, bringing a window to the front).
#include <algorithm>

#include "common/json.h"
#include "common/json_writer.h"
#include "window/engine/engine_platform_impl.h"

namespace corvanel::window::engine {

// The answer takes two engine round trips, page first and window bounds second, and `window_state`
// joins them. Each callback captures the label and looks the window up again, because a pointer
// taken before a round trip may dangle once the reply arrives. The first failure ends the chain,
// so `done` gets either one error or one complete state.
void EnginePlatform::Impl::query_window(const std::string& label, QueryReply<WindowState> done) {
  auto* window = live_window(label);
  if (window == nullptr) return done(make_error("window " + label + " not found"));
  read_page(*window, [this, label, done](Result<PageReading> page) {
    if (!page) return done(page.error());
    // The window may have gone while the page answered.
    auto* still = live_window(label);
    if (still == nullptr) return done(make_error("window " + label + " not found"));
    // Copies the page reading into the next callback, since the outer result is gone by the time
    // the bounds arrive.
    read_window_bounds(*still, [this, label, page = *page, done](Result<BrowserBounds> bounds) {
      if (!bounds) return done(bounds.error());
      // This third lookup is needed because `window_state` also reads the window's config and
      // options, not just the two readings.
      auto* read = live_window(label);
      if (read == nullptr) return done(make_error("window " + label + " not found"));
      done(window_state(*read, page, *bounds));
    });
  });
}

void EnginePlatform::Impl::query_monitors(const std::string& label, QueryReply<MonitorList> done) {
  // The page's screen stands for the one display the engine tells about.
  Window* window = live_window(label);
  // Screen values come from whichever page is asked, so an unknown label can still be answered
  // through another live window. Only when no window is live does the query fail, and the error
  // names the label that was asked for.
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
    // Both are indexes into `monitors`, which holds exactly one entry here.
    list.primary = 0;
    list.current = 0;
    done(list);
  });
}

void EnginePlatform::Impl::query_webview_bounds(const std::string& webview_label, QueryReply<WebViewBounds> done) {
  auto* window = window_of_webview(webview_label);
  if (window == nullptr || window->webview_closed) return done(make_error("web view " + webview_label + " not found"));
  read_page(*window, [done](Result<PageReading> page) {
    if (!page) return done(page.error());
    // The web view fills its window.
    done(WebViewBounds{{0, 0}, physical_size(page->inner_width, page->inner_height, page->scale)});
  });
}

// Reads the present state from the engine rather than remembering it, so a maximize done by the
// user outside this code is taken into account. `done` succeeds only after the engine has accepted
// the new state.
void EnginePlatform::Impl::toggle_maximize(const std::string& label, QueryReply<void> done) {
  auto* window = live_window(label);
  if (window == nullptr) return done(make_error("window " + label + " not found"));
  read_window_bounds(*window, [this, label, done](Result<BrowserBounds> bounds) {
    if (!bounds) return done(bounds.error());
    // Checked again before `connection_` is used: the window or the connection may have gone
    // during the bounds round trip.
    if (live_window(label) == nullptr || !connection_) return done(make_error("window " + label + " not found"));
    // Only "maximized" goes back to "normal"; any other state, "fullscreen" and "minimized"
    // included, asks for "maximized".
    const char* next = bounds->state == "maximized" ? "normal" : "maximized";
    json::Writer params;
    params.begin_object().key("windowId").value(bounds->window_id);
    params.key("bounds").begin_object().key("windowState").value(next).end_object().end_object();
    connection_->send("", "Browser.setWindowBounds", std::move(params).take(),
                      [done](const Reply& reply) {
                        if (!reply.ok()) return done(make_error("engine error: " + reply.error));
                        done({});
                      });
  });
}

void EnginePlatform::Impl::show_and_focus(const std::string& label, QueryReply<void> done) {
  auto* window = live_window(label);
  if (window == nullptr) return done(make_error("window " + label + " not found"));
  read_window_bounds(*window, [this, label, done](Result<BrowserBounds> bounds) {
    if (!bounds) return done(bounds.error());
    auto* still = live_window(label);
    if (still == nullptr) return done(make_error("window " + label + " not found"));
    // Activating a target asks the window manager to activate its window,
    // which brings a minimized one back under openbox, but a window
    // manager need not: the window state is set to normal first.
    auto activate = [this, label, target = still->target_id, done](const Reply&) {
      if (!connection_) return done(make_error("window " + label + " not found"));
      connection_->send("", "Target.activateTarget", json::object_of("targetId", target), [done](const Reply& reply) {
        if (!reply.ok()) return done(make_error("engine error: " + reply.error));
        done({});
      });
    };
    // A window that is not minimized skips the state change: setting "normal" on a maximized or
    // fullscreen one would shrink it merely to focus it.
    if (bounds->state != "minimized") return activate(Reply{});
    json::Writer params;
    params.begin_object().key("windowId").value(bounds->window_id);
    params.key("bounds").begin_object().key("windowState").value("normal").end_object().end_object();
    // Activation is passed as the reply handler, so it is sent only after the engine has answered
    // the state change.
    connection_->send("", "Browser.setWindowBounds", std::move(params).take(), activate);
  });
}

// Scales page units to physical pixels and drops the fraction toward zero: 10.5 at scale 1.5 is
// 15.75 and gives 15, while -10.5 gives -15. Negative results are kept, as a display or window may
// lie left of or above the origin.
PhysicalPosition EnginePlatform::Impl::physical_position(double x, double y, double scale) {
  return {static_cast<std::int32_t>(x * scale), static_cast<std::int32_t>(y * scale)};
}

PhysicalSize EnginePlatform::Impl::physical_size(double width, double height, double scale) {
  // Negative values become 0 before the cast, because converting a negative double to an unsigned
  // integer is undefined in C++. Fractions are dropped: 800.5 at scale 1.25 is 1000.625 and gives
  // 1000.
  auto clamp = [](double v) { return v < 0 ? 0u : static_cast<std::uint32_t>(v); };
  return {clamp(width * scale), clamp(height * scale)};
}

// A window counts as live when it is registered, has a session id and the connection exists.
// Callers get null for any of these missing and report them all as "not found". The pointer is
// good for immediate use only; callbacks must ask again.
EnginePlatform::Impl::Window* EnginePlatform::Impl::live_window(const std::string& label) {
  auto* window = find_window(label);
  return window != nullptr && !window->session_id.empty() && connection_ ? window : nullptr;
}

// Applies the same test as `live_window` to each entry and returns the first match in the order of
// `windows_`.
EnginePlatform::Impl::Window* EnginePlatform::Impl::any_live_window() {
  for (auto& [label, window] : windows_) {
    if (!window->session_id.empty() && connection_) return window.get();
  }
  return nullptr;
}

// Evaluates one expression in the window's own session, so all values come from a single moment of
// that page. `connection_` must be non-null on entry. The callback keeps no reference to `window`,
// which may be gone when the reply comes.
void EnginePlatform::Impl::read_page(Window& window, QueryReply<PageReading> done) {
  // The order of this array is the contract with the numbered reads below: adding or moving an
  // entry means changing those indexes and the expected count of 13. `|| 0` replaces a screen
  // property that the engine leaves undefined.
  static const std::string expression =
      "[innerWidth, innerHeight, devicePixelRatio, document.hasFocus(), document.title, screen.left || 0, "
      "screen.top || 0, screen.width, screen.height, screen.availLeft || 0, screen.availTop || 0, "
      "screen.availWidth, screen.availHeight]";
  json::Writer params;
  // With `returnByValue` the reply carries the array itself as JSON instead of a handle to an
  // object in the page.
  params.begin_object().key("expression").value(expression).key("returnByValue").value(true).end_object();
  connection_->send(window.session_id, "Runtime.evaluate", std::move(params).take(),
                    [done](const Reply& reply) {
                      if (!reply.ok()) return done(make_error("engine error: " + reply.error));
                      simdjson::dom::array values;
                      // An expression that threw has no array value and ends here too. The exact
                      // count also guarantees that the indexes 0 to 12 used below exist.
                      if (reply.result["result"]["value"].get(values) != simdjson::SUCCESS || values.size() != 13) {
                        return done(make_error("engine error: the page gave no reading"));
                      }
                      // Reads an entry as a double, then as an integer, and falls back to 0 when
                      // it is neither, so one odd entry does not fail the whole reading.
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
                      // A zero or unreadable ratio becomes 1; otherwise every size multiplied by
                      // it would collapse to 0.
                      page.scale = number(2) > 0 ? number(2) : 1;
                      bool focused = false;
                      // Focus and title keep the defaults of `PageReading` when the entry has
                      // another type.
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

// Finds the browser window that holds this target, with its id, bounds and state. `connection_`
// must be non-null on entry.
void EnginePlatform::Impl::read_window_bounds(Window& window, QueryReply<BrowserBounds> done) {
  connection_->send("", "Browser.getWindowForTarget", json::object_of("targetId", window.target_id),
                    [done](const Reply& reply) {
                      if (!reply.ok()) return done(make_error("engine error: " + reply.error));
                      BrowserBounds bounds;
                      // The id is required, since `toggle_maximize` and `show_and_focus` address
                      // their state change by it. A missing state, by contrast, is tolerated below
                      // and leaves `bounds.state` as initialized.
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

// Merges three sources: title, scale, focus and inner size from the page, outer bounds and state
// from the browser, and capabilities such as `resizable` from the configuration the window was
// given. The browser bounds are scaled by the page's ratio, like the page's own sizes.
WindowState EnginePlatform::Impl::window_state(const Window& window, const PageReading& page, const BrowserBounds& browser) {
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
  // Whatever height the side border does not explain is taken as the top of the frame. With an
  // outer size of 1000x800 and an inner size of 984x752, side is 8 and top is 800 - 752 - 8 = 40,
  // so a window at (100, 50) has its page at (108, 90). The arithmetic is 64-bit and floored at 0
  // because the two readings are made at different moments, and the inner size may exceed the
  // outer.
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
  // Light is the answer for a window that has no options yet.
  state.theme = window.options ? window.options->theme : Theme::light;
  return state;
}

}  // namespace corvanel::window::engine
