// Drives the Win32 layer through the platform seam for the window tests
// (window_test.py): makes the main window and a recording web view, prints
// every window event on standard output, one line each, and answers close
// requests as a host with a close listener would: the first is kept, the
// next one allowed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "window/win32/win32_platform.h"

namespace {

using corvanel::Result;
using corvanel::window::WindowEvent;
using corvanel::window::win32::WebView;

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
  void set_bounds(const RECT& bounds) override {
    say("webview-bounds " + std::to_string(bounds.right - bounds.left) + " " +
        std::to_string(bounds.bottom - bounds.top));
  }
  void parent_moved() override {}
  void focus() override {}
  void set_color_scheme(corvanel::Theme) override {}
};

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
  return "?";
}

// A 16 by 16 image: opaque red with a transparent top row.
corvanel::window::Icon test_icon() {
  corvanel::window::Icon icon;
  icon.width = icon.height = 16;
  for (int i = 0; i < 16 * 16; ++i) {
    const std::uint8_t alpha = i < 16 ? 0 : 255;
    icon.rgba.insert(icon.rgba.end(), {255, 0, 0, alpha});
  }
  return icon;
}

}  // namespace

int main() {
  corvanel::window::win32::Win32Platform platform(
      [](HWND, const corvanel::window::WebViewOptions&) -> Result<std::unique_ptr<WebView>> {
        return std::unique_ptr<WebView>(std::make_unique<RecordingWebView>());
      });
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
        if (event.kind == WindowEvent::Kind::destroyed) platform.exit(0);
      },
      [&](const std::string& label) {
        const bool allow = ++close_requests > 1;
        say("close-requested " + label + (allow ? " allowed" : " kept"));
        return allow;
      },
  });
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
    if (auto webview = platform.create_webview("main", options); !webview) {
      say("create_webview failed: " + webview.error().message);
      platform.exit(1);
      return;
    }
    HWND hwnd = platform.native_window("main");
    RECT client{};
    GetClientRect(hwnd, &client);
    const bool has_icon = SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0) != 0;
    say("created main client " + std::to_string(client.right) + " " + std::to_string(client.bottom) +
        (has_icon ? " small-icon" : " no-icon"));
  });
}
