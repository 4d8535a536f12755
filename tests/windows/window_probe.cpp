// Drives the Win32 layer through the platform seam for the window tests
// (window_test.py): makes the main window and a recording web view, prints
// every window event on standard output, one line each, and answers close
// requests as a host with a close listener would: the first is kept, the
// next one allowed. Lines on standard input ask the seam's queries (state
// [LABEL], monitors, cursor, bounds [LABEL], toggle [LABEL]); each answer is
// one line, or one a monitor and an end line.
#include <windows.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "window/win32/win32_platform.h"

namespace {

using corvanel::Result;
using corvanel::window::WindowEvent;
using corvanel::window::win32::WebView;

// Flushes after each line, because output to a pipe is fully buffered and a test waiting for one
// answer would otherwise see nothing. The stdin thread never calls this itself; it posts its work
// to the platform, so answers and events don't cut into each other.
void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class RecordingWebView final : public WebView {
 public:
  Result<void> evaluate_script(const std::string& script) override {
    say("script " + script);
    return {};
  }
  Result<void> navigate(const std::string& url) override {
    say("navigate " + url);
    return {};
  }
  void set_bounds(const RECT& bounds) override {
    say("webview-bounds " + std::to_string(bounds.right - bounds.left) + " " +
        std::to_string(bounds.bottom - bounds.top));
  }
  void parent_moved() override {}
  void focus() override {}
  void set_color_scheme(corvanel::Theme) override {}
  void reload_unresponsive() override {}
};

// The switch has no default, so a compiler that warns on unhandled enumerators can point out a
// kind added later. These words are part of the line format the test reads.
const char* kind_name(WindowEvent::Kind kind) {
  switch (kind) {
    case WindowEvent::Kind::resized: return "resized";
    case WindowEvent::Kind::moved: return "moved";
    case WindowEvent::Kind::focused: return "focused";
    case WindowEvent::Kind::blurred: return "blurred";
    case WindowEvent::Kind::scale_changed: return "scale-changed";
    case WindowEvent::Kind::theme_changed: return "theme-changed";
    case WindowEvent::Kind::destroyed: return "destroyed";
    case WindowEvent::Kind::webview_closed: return "webview-closed";
    case WindowEvent::Kind::drag_enter: return "drag-enter";
    case WindowEvent::Kind::drag_over: return "drag-over";
    case WindowEvent::Kind::drag_drop: return "drag-drop";
    case WindowEvent::Kind::drag_leave: return "drag-leave";
  }
  // Reached only by a value outside the cases above.
  return "?";
}

// A 16 by 16 image: opaque red with a transparent top row.
corvanel::window::Icon test_icon() {
  corvanel::window::Icon icon;
  icon.width = icon.height = 16;
  for (int i = 0; i < 16 * 16; ++i) {
    // Pixels run row by row, so indexes 0 to 15 are the top row and get alpha 0; from 16 on they
    // are opaque.
    const std::uint8_t alpha = i < 16 ? 0 : 255;
    // Four bytes a pixel in R, G, B, A order, 1024 in all for the 256 pixels.
    icon.rgba.insert(icon.rgba.end(), {255, 0, 0, alpha});
  }
  return icon;
}

// Joins as x,y,width,height without spaces, so a rectangle stays one word in the line.
std::string rect_text(corvanel::window::PhysicalPosition position, corvanel::window::PhysicalSize size) {
  return std::to_string(position.x) + "," + std::to_string(position.y) + "," + std::to_string(size.width) + "," +
         std::to_string(size.height);
}

// Starts with a space so that calls can be chained straight after another field.
std::string flag(const char* name, bool value) { return std::string(" ") + name + "=" + (value ? "1" : "0"); }

std::string state_text(const corvanel::window::WindowState& s) {
  // A stream prints a factor such as 1.5 as "1.5", where std::to_string would give "1.500000".
  std::ostringstream scale;
  scale << s.scale_factor;
  // The title goes in unquoted and may hold spaces, so it ends where " inner=" begins, not at the
  // first blank.
  return "state title=" + s.title + " inner=" + rect_text(s.inner_position, s.inner_size) +
         " outer=" + rect_text(s.outer_position, s.outer_size) + " scale=" + scale.str() +
         flag("maximized", s.maximized) + flag("minimized", s.minimized) + flag("fullscreen", s.fullscreen) +
         flag("decorated", s.decorated) + flag("resizable", s.resizable) + flag("maximizable", s.maximizable) +
         flag("minimizable", s.minimizable) + flag("closable", s.closable) + flag("visible", s.visible) +
         flag("enabled", s.enabled) + flag("on-top", s.always_on_top);
}

void answer_query(corvanel::window::Platform& platform, const std::string& line) {
  std::istringstream words(line);
  std::string command, label;
  words >> command >> label;
  // A query without a label means the main window: "state" acts as "state main". The cursor query
  // ignores the label.
  if (label.empty()) label = "main";
  auto failed = [](const corvanel::Error& error) { say("error " + error.message); };
  if (command == "state") {
    platform.query_window(label, [&](Result<corvanel::window::WindowState> state) {
      state ? say(state_text(*state)) : failed(state.error());
    });
  } else if (command == "monitors") {
    platform.query_monitors(label, [&](Result<corvanel::window::MonitorList> list) {
      // A failure gives a single error line and no closing count.
      if (!list) return failed(list.error());
      for (std::size_t i = 0; i < list->monitors.size(); ++i) {
        const auto& monitor = list->monitors[i];
        std::ostringstream scale;
        scale << monitor.scale_factor;
        // A monitor without a name still prints "name=", with nothing after it, so the fields keep
        // their order.
        say("monitor name=" + monitor.name.value_or("") + " at=" + rect_text(monitor.position, monitor.size) +
            " work=" + rect_text(monitor.work_area_position, monitor.work_area_size) + " scale=" + scale.str() +
            flag("primary", list->primary == i) + flag("current", list->current == i));
      }
      // The count closes the answer, so a reader knows when to stop, even when the list is empty
      // ("monitors 0").
      say("monitors " + std::to_string(list->monitors.size()));
    });
  } else if (command == "cursor") {
    platform.query_cursor_position([&](Result<corvanel::window::PhysicalPosition> position) {
      position ? say("cursor " + std::to_string(position->x) + " " + std::to_string(position->y))
               : failed(position.error());
    });
  } else if (command == "bounds") {
    platform.query_webview_bounds(label, [&](Result<corvanel::window::WebViewBounds> bounds) {
      bounds ? say("webview-at " + rect_text(bounds->position, bounds->size)) : failed(bounds.error());
    });
  } else if (command == "toggle") {
    platform.toggle_maximize(label, [&](Result<void> done) { done ? say("toggled") : failed(done.error()); });
  } else {
    // An empty line also ends up here, with an empty command, and still gets its one answer.
    say("error unknown query " + command);
  }
}

}  // namespace

int main() {
  // The factory ignores the site and the options; each web view asked for is a fresh recorder,
  // handed over as a pointer to the base type.
  corvanel::window::win32::Win32Platform platform(
      [](corvanel::window::win32::WebViewSite, corvanel::window::WebViewOptions) -> Result<std::unique_ptr<WebView>> {
        return std::unique_ptr<WebView>(std::make_unique<RecordingWebView>());
      });
  // Captured by reference in the close handler, and one count for all labels rather than one a
  // window.
  int close_requests = 0;
  platform.set_window_event_handlers({
      [&](const WindowEvent& event) {
        std::string line = std::string(kind_name(event.kind)) + " " + event.window_label;
        if (event.kind == WindowEvent::Kind::resized) {
          line += " " + std::to_string(event.size.width) + " " + std::to_string(event.size.height);
        } else if (event.kind == WindowEvent::Kind::moved) {
          line += " " + std::to_string(event.position.x) + " " + std::to_string(event.position.y);
        }
        say(line);
        // Any window's destruction ends the loop, after its line has been printed.
        if (event.kind == WindowEvent::Kind::destroyed) platform.exit(0);
      },
      [&](const std::string& label) {
        // Counts before comparing: the first request makes 1, which is not above 1, so it is kept;
        // the second makes 2 and is allowed.
        const bool allow = ++close_requests > 1;
        say("close-requested " + label + (allow ? " allowed" : " kept"));
        return allow;
      },
  });
  // What run returns becomes the exit code of the process. The callback sets up the window and web
  // view, and leaves early with exit(1) if either fails.
  return platform.run([&] {
    corvanel::WindowConfig config;
    config.title = "Corvanel";
    config.center = true;
    if (auto created = platform.create_window(config, test_icon()); !created) {
      say("create_window failed: " + created.error().message);
      platform.exit(1);
      return;
    }
    corvanel::window::WebViewOptions options;
    options.label = "main";
    // Comes after create_window, since the web view is attached to an existing window by its
    // label.
    if (auto webview = platform.create_webview("main", options); !webview) {
      say("create_webview failed: " + webview.error().message);
      platform.exit(1);
      return;
    }
    HWND hwnd = platform.native_window("main");
    RECT client{};
    GetClientRect(hwnd, &client);
    // WM_GETICON answers with the icon handle, or zero if there is none, which shows whether the
    // test icon reached the window.
    const bool has_icon = SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0) != 0;
    // A client rectangle starts at 0,0, so right and bottom are the width and height.
    say("created main client " + std::to_string(client.right) + " " + std::to_string(client.bottom) +
        (has_icon ? " small-icon" : " no-icon"));
    // Queries arrive from the test once the window is there; they run on
    // the loop thread, as the seam wants.
    std::thread([&platform] {
      char buffer[256];
      // fgets blocks until a line comes, which would stall window messages on the loop thread,
      // hence a thread of its own. It ends when standard input closes.
      while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // The line is captured by value because the local one is gone by the time the posted task
        // may run.
        platform.post([&platform, line] { answer_query(platform, line); });
      }
    }).detach();
  });
}
