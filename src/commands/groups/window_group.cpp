// The window commands pages may call: readings of the calling page's own
// window (and the monitors), and the double-click maximize of drag regions.
// Positions and sizes are physical pixels.
#include <set>

#include "commands/groups/command_group.h"

namespace corvanel::commands {
namespace {

using window::MonitorInfo;
using window::MonitorList;
using window::WindowState;

// Work area values are nested in their own object, apart from the full position and size. A
// monitor without a name still gets the "name" member, holding a default json::Value.
json::Value monitor_json(const MonitorInfo& monitor) {
  return json::Object{
      {"name", monitor.name ? json::Value(*monitor.name) : json::Value()},
      {"position", position_json(monitor.position)},
      {"size", size_json(monitor.size)},
      {"workArea",
       json::Object{{"position", position_json(monitor.work_area_position)}, {"size", size_json(monitor.work_area_size)}}},
      {"scaleFactor", json::Value(monitor.scale_factor)},
  };
}

// Gives a default json::Value when there is no index or it lies past the end: with two monitors,
// index 1 is the last that yields a monitor and index 2 yields the empty value.
json::Value monitor_at(const MonitorList& list, std::optional<std::size_t> index) {
  if (!index || *index >= list.monitors.size()) return json::Value();
  return monitor_json(list.monitors[*index]);
}

// A command that answers with one reading of the window's state.
template <typename Read>
void add_state_reading(CommandGroup& group, std::string name, window::Platform* platform, Read read) {
  // The platform answers through a callback, so read and the responder are captured by value and
  // do not depend on the handler's locals. A failed query rejects with the platform's message and
  // read is not called.
  group.add(std::move(name), [platform, read](bridge::Invoke& invoke) {
    platform->query_window(invoke.webview.window_label,
                           [responder = invoke.responder, read](Result<WindowState> state) mutable {
                             if (!state) return responder.reject(json::Value(state.error().message));
                             responder.resolve_written_json(json::write(read(*state)));
                           });
  });
}

// The counterpart of add_state_reading for commands that need the monitor list. The window label
// goes along with the query, and read picks from the list it returns.
template <typename Read>
void add_monitor_reading(CommandGroup& group, std::string name, window::Platform* platform, Read read) {
  group.add(std::move(name), [platform, read](bridge::Invoke& invoke) {
    platform->query_monitors(invoke.webview.window_label,
                             [responder = invoke.responder, read](Result<MonitorList> list) mutable {
                               if (!list) return responder.reject(json::Value(list.error().message));
                               responder.resolve_written_json(json::write(read(*list)));
                             });
  });
}

// The left and top edges belong to the monitor, the right and bottom ones do not. A monitor at x =
// 0 with width 1920 holds x = 1919.5 but not 1920, which falls to a neighbour starting there, so
// adjoining monitors do not both claim a point. The cast makes the sums floating point, which
// keeps integer overflow and sign conversion out of them when a position is large or negative.
bool contains(const MonitorInfo& monitor, double x, double y) {
  return x >= monitor.position.x && y >= monitor.position.y &&
         x < static_cast<double>(monitor.position.x) + monitor.size.width &&
         y < static_cast<double>(monitor.position.y) + monitor.size.height;
}

}  // namespace

std::unique_ptr<Plugin> make_window_group(std::shared_ptr<const GroupServices> services,
                                          std::optional<std::string> page_script) {
  auto group = std::make_unique<CommandGroup>("window", std::move(page_script));
  window::Platform* platform = services->platform;
  // This reference is for registration only: handlers must not capture it, since the group is
  // handed to the caller on return.
  CommandGroup& g = *group;

  add_state_reading(g, "title", platform, [](const WindowState& s) { return json::Value(s.title); });
  add_state_reading(g, "inner_position", platform, [](const WindowState& s) { return position_json(s.inner_position); });
  add_state_reading(g, "outer_position", platform, [](const WindowState& s) { return position_json(s.outer_position); });
  add_state_reading(g, "inner_size", platform, [](const WindowState& s) { return size_json(s.inner_size); });
  add_state_reading(g, "outer_size", platform, [](const WindowState& s) { return size_json(s.outer_size); });
  add_state_reading(g, "scale_factor", platform, [](const WindowState& s) { return json::Value(s.scale_factor); });
  add_state_reading(g, "theme", platform,
                    [](const WindowState& s) { return json::Value(s.theme == Theme::dark ? "dark" : "light"); });
  // Pairs a command name with the WindowState member it reports. A further yes/no reading needs
  // one more row here and no new handler.
  const std::pair<const char*, bool WindowState::*> flags[] = {
      {"is_fullscreen", &WindowState::fullscreen},   {"is_minimized", &WindowState::minimized},
      {"is_maximized", &WindowState::maximized},     {"is_focused", &WindowState::focused},
      {"is_decorated", &WindowState::decorated},     {"is_resizable", &WindowState::resizable},
      {"is_maximizable", &WindowState::maximizable}, {"is_minimizable", &WindowState::minimizable},
      {"is_closable", &WindowState::closable},       {"is_visible", &WindowState::visible},
      {"is_enabled", &WindowState::enabled},         {"is_always_on_top", &WindowState::always_on_top},
  };
  for (const auto& flag : flags) {
    // The member pointer is copied out and captured by value, because the handlers run after this
    // local table is gone.
    bool WindowState::*member = flag.second;
    add_state_reading(g, flag.first, platform, [member](const WindowState& s) { return json::Value(s.*member); });
  }

  // An empty monitor list resolves to an empty array, not to a rejection.
  add_monitor_reading(g, "available_monitors", platform, [](const MonitorList& list) {
    json::Array monitors;
    for (const auto& monitor : list.monitors) monitors.push_back(monitor_json(monitor));
    return json::Value(std::move(monitors));
  });
  // current and primary are optional indexes into the same list, so monitor_at does the range
  // check for both commands.
  add_monitor_reading(g, "current_monitor", platform, [](const MonitorList& list) { return monitor_at(list, list.current); });
  add_monitor_reading(g, "primary_monitor", platform, [](const MonitorList& list) { return monitor_at(list, list.primary); });
  g.add("monitor_from_point", [platform](bridge::Invoke& invoke) {
    const CommandArguments arguments("monitor_from_point", invoke.request);
    // Both coordinates are decoded before the platform is asked. If both are bad, the page hears
    // about x alone.
    auto x = arguments.decode<double>("x", as_f64);
    if (!x) return reject_with(invoke, x.error());
    auto y = arguments.decode<double>("y", as_f64);
    if (!y) return reject_with(invoke, y.error());
    platform->query_monitors(invoke.webview.window_label,
                             [responder = invoke.responder, x = *x, y = *y](Result<MonitorList> list) mutable {
                               if (!list) return responder.reject(json::Value(list.error().message));
                               // Stays a default json::Value when no monitor holds the point; that
                               // is still a resolved answer, not an error.
                               json::Value found;
                               // The first match in list order wins, which decides the result when
                               // monitors overlap.
                               for (const auto& monitor : list->monitors) {
                                 if (contains(monitor, x, y)) {
                                   found = monitor_json(monitor);
                                   break;
                                 }
                               }
                               responder.resolve_written_json(json::write(found));
                             });
  });

  g.add("cursor_position", [platform](bridge::Invoke& invoke) {
    platform->query_cursor_position([responder = invoke.responder](Result<window::PhysicalPosition> position) mutable {
      if (!position) return responder.reject(json::Value(position.error().message));
      responder.resolve_written_json(json::write(position_json(*position)));
    });
  });

  g.add("get_all_windows", [services](bridge::Invoke& invoke) {
    // The set merges web views that share a window and sorts the labels: web views in "main",
    // "main" and "about" give "about", "main".
    std::set<std::string> labels;
    for (const auto& webview : services->webviews()) labels.insert(webview.window_label);
    json::Array list(labels.begin(), labels.end());
    resolve_value(invoke, json::Value(std::move(list)));
  });

  g.add("internal_toggle_maximize", [platform](bridge::Invoke& invoke) {
    // Copied because both the query's callback and the toggle need the label after this handler
    // may have returned.
    const std::string label = invoke.webview.window_label;
    // A window that may not be maximized or resized keeps its size.
    platform->query_window(label, [platform, label, responder = invoke.responder](Result<WindowState> state) mutable {
      if (!state) return responder.reject(json::Value(state.error().message));
      // A window that is already maximized may be toggled back even if it is not maximizable,
      // provided it is resizable. So resizable, maximized and not maximizable goes on to the
      // toggle, while resizable, not maximized and not maximizable stops here. Stopping counts as
      // success for the page.
      if (!state->resizable || (!state->maximized && !state->maximizable)) return responder.resolve_json("null");
      // The second asynchronous step takes its own copy of the responder, and the page gets its
      // answer only once the toggle has reported back.
      platform->toggle_maximize(label, [responder](Result<void> done) mutable {
        if (!done) return responder.reject(json::Value(done.error().message));
        responder.resolve_json("null");
      });
    });
  });
  return group;
}

}  // namespace corvanel::commands
