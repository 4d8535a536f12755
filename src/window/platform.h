// The platform seam: what the host needs of a window system and a web view.
// Each backend (the engine layer on Linux, the Win32 layer on Windows)
// implements exactly this list; nothing outside src/window/ knows which one
// runs. Unless a method says otherwise it is called on the loop thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/window_config.h"
#include "window/webview_options.h"

namespace corvanel::window {

// RGBA pixels, four bytes a pixel, rows top to bottom.
struct Icon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};
struct PhysicalPosition {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

// A display, in physical pixels of the virtual screen.
struct MonitorInfo {
  std::optional<std::string> name;  // empty when the system gives none
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
  double scale_factor = 1.0;
};

struct MonitorList {
  std::vector<MonitorInfo> monitors;
  std::optional<std::size_t> primary;  // index into monitors
  std::optional<std::size_t> current;  // the asking window's monitor, when asked for one
};

// What the window commands read of a window, in one snapshot.
struct WindowState {
  std::string title;
  PhysicalPosition inner_position, outer_position;
  PhysicalSize inner_size, outer_size;
  double scale_factor = 1.0;
  bool fullscreen = false, minimized = false, maximized = false, focused = false;
  bool decorated = true, resizable = true, maximizable = true, minimizable = true, closable = true;
  bool visible = true, enabled = true, always_on_top = false;
  Theme theme = Theme::light;
};

// A web view's place inside its window, in physical pixels.
struct WebViewBounds {
  PhysicalPosition position;
  PhysicalSize size;
};

// The answer of an asynchronous query: called once, on the loop thread,
// possibly before the query returns.
template <typename T>
using QueryReply = std::function<void(Result<T>)>;

// What a backend answers for a query it cannot serve.
inline constexpr std::string_view not_supported_text = "not supported by this platform";

struct WindowEvent {
  enum class Kind {
    resized,          // size
    moved,            // position
    focused,
    blurred,
    scale_changed,    // scale_factor, size
    theme_changed,    // theme
    destroyed,
    webview_closed,   // the page called window.close(); the window stays
    drag_enter,       // paths, position
    drag_over,        // position
    drag_drop,        // paths, position
    drag_leave,
  };
  Kind kind = Kind::resized;
  std::string window_label;
  std::string webview_label;  // for web-view events (webview_closed, drags)
  PhysicalSize size;
  PhysicalPosition position;
  double scale_factor = 1.0;
  Theme theme = Theme::light;
  std::vector<std::string> paths;
};

struct WindowEventHandlers {
  std::function<void(const WindowEvent&)> on_event;
  // A user's request to close a window; answering false keeps it open. A
  // backend that cannot cancel a close (see its documentation) still asks.
  std::function<bool(const std::string& window_label)> on_close_requested;
};

// The question put to the user when a window's page stops answering, in the
// words the host chose; the backend only shows it.
struct WaitOrReloadQuestion {
  std::string title;
  std::string message;
  std::string wait;    // the button that keeps waiting
  std::string reload;  // the button that reloads the page
};
enum class WaitOrReload { wait, reload };
using WaitOrReloadReply = std::function<void(WaitOrReload)>;

class Platform {
 public:
  virtual ~Platform() = default;

  // Runs the event loop on the calling thread, which becomes the loop thread.
  // on_ready runs once, on that thread, when the loop is ready. Returns the
  // exit code given to exit(), or 0.
  virtual int run(std::function<void()> on_ready) = 0;
  // Ends the loop with a code. Any thread.
  virtual void exit(int code) = 0;
  // Runs a task on the loop thread. Any thread; tasks run in posting order.
  virtual void post(std::function<void()> task) = 0;

  virtual void set_window_event_handlers(WindowEventHandlers handlers) = 0;

  // The native window of a configuration entry, titled, sized and placed as
  // it says, with the icon. Errors are the system's texts.
  virtual Result<void> create_window(const WindowConfig& config, const Icon& icon) = 0;
  // The options of the web view that create_webview is to make next, told
  // before its window is made: an engine that takes long to start may start
  // now, while the window is made. Only a hint.
  virtual void prepare_webview(const WebViewOptions& options) { (void)options; }
  // The web view of a created window, filling it. On failure the caller
  // destroys the window. Errors read "failed to create webview: ...". A
  // window closed while its web view was being made (the user may close it
  // while the engine is awaited) is success with no web view: the window's
  // destroyed event has been reported by then.
  virtual Result<void> create_webview(const std::string& window_label, WebViewOptions options) = 0;
  virtual void destroy_window(const std::string& window_label) = 0;
  // Whether anything listens for the window's resized and moved events. A
  // backend that has to poll for them polls only while they are wanted;
  // others may ignore this.
  virtual void set_bounds_events_wanted(const std::string& window_label, bool wanted) {
    (void)window_label;
    (void)wanted;
  }

  // Runs a script in the web view's current document. Fails only when the
  // web view is gone.
  virtual Result<void> evaluate_script(const std::string& webview_label, const std::string& script) = 0;
  // Loads a page in the web view, in the form the engine loads (custom
  // schemes rewritten as for the first page); the navigation hook is asked
  // as for any navigation. Fails only when the web view is gone.
  virtual Result<void> navigate(const std::string& webview_label, const std::string& url) = 0;

  // Queries and operations of the window and web-view commands. A backend
  // that lacks one answers not_supported_text; an unknown label is an error
  // too. Loop thread.
  virtual void query_window(const std::string& window_label, QueryReply<WindowState> done) {
    (void)window_label;
    done(make_error(std::string(not_supported_text)));
  }
  // Every monitor; with a window label, also the one that window is on.
  virtual void query_monitors(const std::string& window_label, QueryReply<MonitorList> done) {
    (void)window_label;
    done(make_error(std::string(not_supported_text)));
  }
  // The mouse pointer on the virtual screen.
  virtual void query_cursor_position(QueryReply<PhysicalPosition> done) { done(make_error(std::string(not_supported_text))); }
  virtual void query_webview_bounds(const std::string& webview_label, QueryReply<WebViewBounds> done) {
    (void)webview_label;
    done(make_error(std::string(not_supported_text)));
  }
  // Maximizes a window that is not maximized, restores one that is.
  virtual void toggle_maximize(const std::string& window_label, QueryReply<void> done) {
    (void)window_label;
    done(make_error(std::string(not_supported_text)));
  }
  // Shows a window, restored when it is minimized, in front of the others
  // with the keyboard focus (a later start of the program asks for this).
  virtual void show_and_focus(const std::string& window_label, QueryReply<void> done) = 0;

  // Asks the user, over the window, whether to wait for its page or reload
  // it, without stopping the loop: the page's own answer and the engine's
  // reports still arrive while the question is open. The reply comes once,
  // on the loop thread; a question the user dismisses is answered wait. One
  // question a window: the host asks again only after the reply or a
  // withdrawal.
  virtual void ask_wait_or_reload(const std::string& window_label, const WaitOrReloadQuestion& question,
                                  WaitOrReloadReply reply) = 0;
  // Takes the window's open question away; its reply never comes. Nothing
  // happens when none is open.
  virtual void withdraw_question(const std::string& window_label) = 0;
  // Loads the web view's page again although its renderer does not answer,
  // ending that renderer when the engine cannot load past it; the
  // renderer-gone hook then reports the document gone, as for a crash.
  virtual void reload_unresponsive(const std::string& webview_label) = 0;
};

}  // namespace corvanel::window
