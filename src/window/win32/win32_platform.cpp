/*
 * Runs native windows on one thread: a hidden message window carries posted tasks and the exit
 * code, and run() pumps the messages that drive the rest. create_window() stores a record in
 * windows_ under the window's label, and create_webview() then puts a container child and a web
 * view inside that window. Two procedures serve a top-level window: the subclass sees a message
 * first and reports size, move and activation, then window_procedure deals with closing, size
 * limits, scale and teardown. A record leaves windows_ in on_destroyed(), which WM_NCDESTROY
 * triggers whether the user, a caller or the destructor ended the window.
 */
#include "window/win32/win32_platform.h"

#include <commctrl.h>
#include <dwmapi.h>
#include <ole2.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "fatal_error.h"
#include "system/error_text.h"
#include "system/wide_text.h"
#include "window/win32/dpi.h"
#include "window/win32/runtime_environment.h"
#include "window/win32/drop_target.h"
#include "window/win32/system_theme.h"
#include "window/win32/win32_window.h"
#include "window/win32/window_icon.h"
#include "window/window_placement.h"

namespace corvanel::window::win32 {
namespace {

constexpr const wchar_t* window_class = L"CorvanelWindow";
constexpr const wchar_t* container_class = L"CorvanelWebViewContainer";
constexpr const wchar_t* message_class = L"CorvanelMessages";
constexpr UINT run_tasks_message = WM_APP + 1;
constexpr UINT exit_message = WM_APP + 2;
// Windows identifies a subclass by its procedure and this id together, so SetWindowSubclass and
// RemoveWindowSubclass must be given the same pair.
constexpr UINT_PTR subclass_id = 1;
// The executable's icon group, used as the window's large icon.
constexpr WORD icon_group_id = 32512;
constexpr DWORD immersive_dark_mode_attribute = 20;

// The module of the running executable. Classes are registered and windows created with this same
// handle, which is how CreateWindowExW finds the class by name.
HINSTANCE instance() { return GetModuleHandleW(nullptr); }

PixelRect pixel_rect(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// Both style words travel together because create_window() needs the same pair twice: to measure
// the frame and to create the window. Different values would make the measured frame wrong.
struct Styles {
  DWORD style = 0;
  DWORD ex_style = 0;
};

// Starts from a full set of bits and takes away what the config forbids, so a removal wins over a
// permission. With decorations on, resizable false and maximizable true, the second step drops
// WS_THICKFRAME and WS_MAXIMIZEBOX, and the window ends without a maximize button.
Styles window_styles(const WindowConfig& config) {
  Styles styles;
  styles.style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (config.decorations) {
    styles.style |= WS_OVERLAPPEDWINDOW;
  } else {
    styles.style |= WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  }
  if (!config.resizable) styles.style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (!config.maximizable) styles.style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  if (!config.minimizable) styles.style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  if (config.always_on_top) styles.ex_style |= WS_EX_TOPMOST;
  if (config.skip_taskbar) styles.ex_style |= WS_EX_TOOLWINDOW;
  return styles;
}

// The result of the call is dropped on purpose of appearance alone: if the attribute is refused,
// the title bar keeps its look and the window still works.
void apply_title_bar_theme(HWND hwnd, Theme theme) {
  BOOL dark = theme == Theme::dark ? TRUE : FALSE;
  DwmSetWindowAttribute(hwnd, immersive_dark_mode_attribute, &dark, sizeof dark);
}

}  // namespace


Win32Platform::Win32Platform() : Win32Platform(create_runtime_webview, request_runtime_environment) {}

// The delegated constructor finishes before the hooks are stored, so nothing in construction can
// depend on them. create_webview() reads them later.
Win32Platform::Win32Platform(Win32TestHooks test_hooks) : Win32Platform() { test_hooks_ = std::move(test_hooks); }

Win32Platform::Win32Platform(WebViewFactory webview_factory, WebViewPreparer webview_preparer)
    : webview_factory_(std::move(webview_factory)), webview_preparer_(std::move(webview_preparer)) {
  // Awareness has to be settled before the process makes its first window, and the message window
  // is created further down in this constructor.
  make_process_dpi_aware();
  // OLE, not only COM: drag and drop needs it. Either way the thread is a
  // single-threaded apartment.
  ole_initialized_ = SUCCEEDED(OleInitialize(nullptr));
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  WNDCLASSEXW main{};
  main.cbSize = sizeof main;
  main.style = CS_HREDRAW | CS_VREDRAW;
  main.lpfnWndProc = window_procedure;
  main.hInstance = instance();
  main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  main.hIcon = LoadIconW(instance(), MAKEINTRESOURCEW(icon_group_id));
  // A class background may be a system colour index plus one instead of a brush handle; the added
  // one keeps colour index 0 apart from a null brush.
  main.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  main.lpszClassName = window_class;
  RegisterClassExW(&main);  // a second platform finds it registered already

  WNDCLASSEXW messages{};
  messages.cbSize = sizeof messages;
  messages.lpfnWndProc = message_procedure;
  messages.hInstance = instance();
  messages.lpszClassName = message_class;
  RegisterClassExW(&messages);
  // HWND_MESSAGE makes a window that is not shown and gets no broadcasts, just a target for post()
  // and exit(). The last argument hands this platform to message_procedure through WM_NCCREATE.
  message_window_ = CreateWindowExW(0, message_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance(), this);
  // A constructor has no result to return, so the reason is kept as text and run() reports it. The
  // error code is read at once, before another call can replace it.
  if (message_window_ == nullptr) {
    start_error_ = "the message window could not be created: " + system::os_error_text(GetLastError());
  }
}

// DestroyWindow sends WM_NCDESTROY before it returns, and on_destroyed() then erases the record.
// That is what makes the loop end, and why begin() is read afresh on every pass. It has to run on
// the thread that made the windows.
Win32Platform::~Win32Platform() {
  // Whoever set the handlers may be gone already: windows still open end
  // without telling anyone.
  handlers_ = {};
  while (!windows_.empty()) DestroyWindow(windows_.begin()->second->hwnd);
  if (message_window_ != nullptr) DestroyWindow(message_window_);
  // Uninitializes only after a successful start, so the calls stay balanced, and after the windows
  // are gone, since their web views and drop targets rely on OLE.
  if (ole_initialized_) OleUninitialize();
}

// Gives back the code passed to exit(), or the failure status when the platform could not start or
// the loop broke. on_ready goes through the task queue, so it runs from inside the loop, where it
// can create windows whose messages are already being pumped.
int Win32Platform::run(std::function<void()> on_ready) {
  if (message_window_ == nullptr) {
    report_fatal_error("main", start_error_);
    return exit_status_failure;
  }
  post(std::move(on_ready));
  MSG message;
  BOOL result;
  // GetMessageW has three outcomes despite its BOOL type: 0 for WM_QUIT, -1 for an error and
  // another value for a message. A plain truth test would take -1 for a message and dispatch an
  // unfilled structure.
  while ((result = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (result == -1) {
      report_fatal_error("main", "the message loop failed: " + system::os_error_text(GetLastError()));
      return exit_status_failure;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The loop ended on WM_QUIT, whose wParam holds the number given to PostQuitMessage; exit(3)
  // therefore makes run() return 3.
  return static_cast<int>(message.wParam);
}

// PostQuitMessage acts on the calling thread's own queue. Sending the code through the message
// window lets another thread call this and still end the right loop.
void Win32Platform::exit(int code) { PostMessageW(message_window_, exit_message, static_cast<WPARAM>(code), 0); }

// Callable from any thread. The task is queued before the message goes out, so the loop's thread
// finds it there when it wakes.
void Win32Platform::post(std::function<void()> task) {
  {
    std::lock_guard lock(tasks_mutex_);
    tasks_.push_back(std::move(task));
  }
  PostMessageW(message_window_, run_tasks_message, 0, 0);
}

// Drains the whole queue for one message. Three posts send three messages; if all tasks are queued
// by the first, it runs all three and the other two find nothing. Tasks posted by a running task
// are taken in the same drain.
void Win32Platform::run_posted_tasks() {
  for (;;) {
    std::function<void()> task;
    {
      // The lock covers just the removal. A task may call post(), which would deadlock on this
      // non-recursive mutex if it were still held. Popping before the call also keeps a nested
      // message loop inside a task from running that task twice.
      std::lock_guard lock(tasks_mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    if (task) task();
  }
}

// WM_NCCREATE stores the platform pointer in the window's user data, and later messages read it
// back. A message without a stored pointer falls through to the default handling.
LRESULT CALLBACK Win32Platform::message_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* platform = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (platform != nullptr) {
    if (message == run_tasks_message) {
      platform->run_posted_tasks();
      return 0;
    }
    if (message == exit_message) {
      PostQuitMessage(static_cast<int>(wparam));
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Win32Platform::set_window_event_handlers(WindowEventHandlers handlers) { handlers_ = std::move(handlers); }

void Win32Platform::emit(WindowEvent event) {
  if (handlers_.on_event) handlers_.on_event(event);
}

// The label is the key of windows_, so a label in use is refused before anything native exists.
// The rest follows a fixed order: styles, monitor and scale, placement, record, native window,
// then icon, theme and showing.
Result<void> Win32Platform::create_window(const WindowConfig& config, const Icon& icon) {
  if (windows_.count(config.label) != 0) return make_error("a window labelled " + config.label + " already exists");
  const Styles styles = window_styles(config);

  // The monitor that holds the configured position, else the primary one.
  POINT anchor{0, 0};
  if (config.x && config.y) anchor = {static_cast<LONG>(*config.x), static_cast<LONG>(*config.y)};
  HMONITOR monitor = MonitorFromPoint(anchor, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO monitor_info{};
  monitor_info.cbSize = sizeof monitor_info;
  GetMonitorInfoW(monitor, &monitor_info);

  PlacementInput input;
  input.width = config.width;
  input.height = config.height;
  input.x = config.x;
  input.y = config.y;
  input.scale = monitor_scale(monitor);
  input.work_area = pixel_rect(monitor_info.rcWork);
  input.center = config.center;
  input.prevent_overflow = config.prevent_overflow;
  if (config.decorations) {
    // Growing an empty rectangle gives the border widths with left and top negative. A result of
    // {-8, -31, 8, 8} becomes the frame {8, 31, 8, 8}. Without decorations the frame keeps its
    // default.
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, styles.style, FALSE, styles.ex_style);
    input.frame = {-frame.left, -frame.top, frame.right, frame.bottom};
  }
  const Placement placement = place_window(input);

  auto window = std::make_unique<Window>();
  window->platform = this;
  window->label = config.label;
  window->frame = input.frame;
  window->theme_fixed = config.theme.has_value();
  window->theme = config.theme.value_or(system_theme());
  window->resizable = config.resizable;
  // A limit needs both dimensions and is kept in physical pixels of the client area: 400 by 300 at
  // scale 1.5 is stored as 600 by 450. The frame is added when WM_GETMINMAXINFO asks.
  if (config.min_width && config.min_height) {
    window->min_client = PhysicalSize{static_cast<std::uint32_t>(*config.min_width * input.scale),
                                      static_cast<std::uint32_t>(*config.min_height * input.scale)};
  }
  if (config.max_width && config.max_height) {
    window->max_client = PhysicalSize{static_cast<std::uint32_t>(*config.max_width * input.scale),
                                      static_cast<std::uint32_t>(*config.max_height * input.scale)};
  }

  const int x = placement.position ? placement.position->x : CW_USEDEFAULT;
  const int y = placement.position ? placement.position->y : CW_USEDEFAULT;
  // window_procedure receives the record's address during this call and fills in its hwnd. The
  // unique_ptr still owns the record, so a failed creation frees it on return, and on_destroyed()
  // ignores a handle it does not find in windows_.
  HWND hwnd = CreateWindowExW(styles.ex_style, window_class, system::to_wide(config.title).c_str(), styles.style, x, y,
                              static_cast<int>(placement.outer.width), static_cast<int>(placement.outer.height),
                              nullptr, nullptr, instance(), window.get());
  if (hwnd == nullptr) return make_error(system::os_error_text(GetLastError()));
  Window& created = *window;
  windows_[config.label] = std::move(window);
  // Installed after creation, so the size and move messages sent while the window is being made do
  // not come out as events. The record's address stays valid because the map holds a pointer to
  // it, not the record itself.
  SetWindowSubclass(hwnd, window_subclass, subclass_id, reinterpret_cast<DWORD_PTR>(&created));

  // The record owns this icon handle; on_destroyed() frees it once the window no longer uses it.
  created.small_icon = create_icon(icon);
  if (created.small_icon != nullptr) {
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(created.small_icon));
  }
  // Greying the system menu's close item also disables the title bar's close button.
  // query_window() reads this same item to tell whether a window is closable.
  if (!config.closable) EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  apply_title_bar_theme(hwnd, created.theme);

  if (config.visible) {
    if (config.maximized) {
      ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    } else {
      ShowWindow(hwnd, config.focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
    }
  }
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INTERNALPAINT);
  return {};
}

void Win32Platform::prepare_webview(const WebViewOptions& options) {
  // The runtime's browser process starts while the window is made.
  if (webview_preparer_) prepared_environment_ = webview_preparer_(options);
}

// Builds the container, fills a site with the callbacks the web view needs, then calls the
// factory, which may pump messages before it returns. Callbacks capture the label and look the
// window up again, since the record may be gone when they run.
Result<void> Win32Platform::create_webview(const std::string& window_label, WebViewOptions options) {
  const std::string failure = "failed to create webview: ";
  auto found = windows_.find(window_label);
  if (found == windows_.end()) return make_error(failure + "no window labelled " + window_label);
  Window& window = *found->second;

  // Already an apartment since the platform was made; asking again is
  // harmless and keeps this step in its place.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(com)) CoUninitialize();

  WNDCLASSEXW container{};
  container.cbSize = sizeof container;
  container.style = CS_HREDRAW | CS_VREDRAW;
  container.lpfnWndProc = container_procedure;
  container.hInstance = instance();
  container.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  container.lpszClassName = container_class;
  RegisterClassExW(&container);  // registering again for a later web view fails harmlessly

  RECT client{};
  GetClientRect(window.hwnd, &client);
  const DWORD style = WS_CHILD | WS_CLIPCHILDREN | (options.visible ? WS_VISIBLE : 0);
  window.container = CreateWindowExW(0, container_class, L"", style, client.left, client.top,
                                     client.right - client.left, client.bottom - client.top, window.hwnd, nullptr,
                                     instance(), nullptr);
  if (window.container == nullptr) return make_error(failure + system::os_error_text(GetLastError()));
  SetWindowPos(window.container, HWND_TOP, 0, 0, 0, 0,
               SWP_ASYNCWINDOWPOS | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);

  WebViewSite site;
  site.container = window.container;
  site.theme = window.theme;
  site.post = [this](std::function<void()> task) { post(std::move(task)); };
  // Moving leaves the member empty, so a prepared environment serves one web view and a later one
  // without a fresh prepare_webview() call gets a null request.
  site.prepared_environment = std::move(prepared_environment_);
  if (!test_hooks_.intercepted_origins.empty()) site.intercepted_origins = &test_hooks_.intercepted_origins;
  // The page's window.close(): the web view goes, its window stays.
  site.on_close_requested = [this, window_label] {
    // Posted instead of called directly, so the web view's own callback has returned before the
    // web view is destroyed.
    post([this, window_label] { close_webview(window_label); });
  };
  // The browser process went: the dead web view is let go before the host
  // hears of it, so that it can make the window a new one.
  site.on_browser_gone = [this, window_label, report = options.browser_gone_hook] {
    post([this, window_label, report] {
      auto gone = windows_.find(window_label);
      if (gone == windows_.end() || !gone->second->webview) return;
      release_webview(*gone->second);
      if (report) report();
    });
  };
  // Copied out here because options is moved into the factory call below.
  const std::string webview_label = options.label;
  const bool drag_drop_handling = options.drag_drop_handling, focused = options.focused;
  auto webview = webview_factory_(std::move(site), std::move(options));
  // Making a web view waits for the runtime while window messages flow, so
  // the user may have closed the window meanwhile. Its end has been reported
  // already; the web view, made or not, goes with it.
  auto still_there = windows_.find(window_label);
  // Comparing addresses as well as the label tells this window from a newer one that took the same
  // label while the factory waited. The container went with the old window, so nothing is left to
  // undo and the call counts as a success.
  if (still_there == windows_.end() || still_there->second.get() != &window) return {};
  if (!webview) {
    DestroyWindow(window.container);
    window.container = nullptr;
    return make_error(failure + webview.error().message);
  }
  window.webview = std::move(webview.value());
  window.webview_label = webview_label;
  // The window may have been resized while the factory waited. WM_SIZE then fitted the container
  // alone, because the record held no web view yet.
  fit_container(window);

  if (drag_drop_handling) {
    register_drop_target(window.container, [this, window_label, webview_label](WindowEvent event) {
      event.window_label = window_label;
      event.webview_label = webview_label;
      emit(std::move(event));
    });
    window.drop_target = true;
  }
  if (focused) window.webview->focus();
  return {};
}

// The event is filled before release_webview(), which clears the web view's label, and emitted
// after it, so a handler finds the window already without a web view and may create another.
void Win32Platform::close_webview(const std::string& window_label) {
  auto found = windows_.find(window_label);
  if (found == windows_.end() || !found->second->webview) return;
  Window& window = *found->second;
  WindowEvent event;
  event.kind = WindowEvent::Kind::webview_closed;
  event.window_label = window.label;
  event.webview_label = window.webview_label;
  release_webview(window);
  emit(std::move(event));
}

// Works from the inside out: the drop target is revoked while its window still exists, then the
// web view goes, then the container that hosted it.
void Win32Platform::release_webview(Window& window) {
  if (window.drop_target) revoke_drop_target(window.container);
  window.drop_target = false;
  window.webview.reset();
  DestroyWindow(window.container);
  window.container = nullptr;
  window.webview_label.clear();
}

// Ends the window without asking the close-request handler, unlike WM_CLOSE. An unknown label does
// nothing.
void Win32Platform::destroy_window(const std::string& window_label) {
  if (HWND hwnd = native_window(window_label)) DestroyWindow(hwnd);
}

Result<void> Win32Platform::evaluate_script(const std::string& webview_label, const std::string& script) {
  Window* window = find_by_webview(webview_label);
  if (window == nullptr) return make_error("web view " + webview_label + " is gone");
  return window->webview->evaluate_script(script);
}

Result<void> Win32Platform::navigate(const std::string& webview_label, const std::string& url) {
  Window* window = find_by_webview(webview_label);
  if (window == nullptr) return make_error("web view " + webview_label + " is gone");
  return window->webview->navigate(url);
}

void Win32Platform::ask_wait_or_reload(const std::string& window_label, const WaitOrReloadQuestion& question,
                                       WaitOrReloadReply reply) {
  // Passes a lookup instead of a handle, so a window that has closed by the time it is called
  // yields null and not a stale HWND.
  questions_.ask([this, window_label] { return native_window(window_label); }, window_label, question,
                 std::move(reply));
}

void Win32Platform::withdraw_question(const std::string& window_label) { questions_.withdraw(window_label); }

void Win32Platform::reload_unresponsive(const std::string& webview_label) {
  if (Window* window = find_by_webview(webview_label); window != nullptr && window->webview) {
    window->webview->reload_unresponsive();
  }
}

HWND Win32Platform::native_window(const std::string& window_label) const {
  auto found = windows_.find(window_label);
  return found == windows_.end() ? nullptr : found->second->hwnd;
}

// Matches just windows that hold a live web view, so callers may use the result's web view without
// a further check.
Win32Platform::Window* Win32Platform::find_by_webview(const std::string& webview_label) {
  for (auto& [label, window] : windows_) {
    if (window->webview && window->webview_label == webview_label) return window.get();
  }
  return nullptr;
}

void Win32Platform::fit_container(Window& window) {
  if (window.container == nullptr) return;
  RECT client{};
  GetClientRect(window.hwnd, &client);
  // A client rectangle starts at 0,0, so its right and bottom are the width and height: {0, 0,
  // 800, 600} makes the container 800 by 600.
  SetWindowPos(window.container, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  if (window.webview) window.webview->set_bounds(client);
}

void Win32Platform::on_close(Window& window) {
  // The handle and label are copied first because the handler may destroy the window, which frees
  // the record. With no handler set, closing is allowed.
  HWND hwnd = window.hwnd;
  const std::string label = window.label;
  const bool allowed = !handlers_.on_close_requested || handlers_.on_close_requested(label);
  // The handler may have destroyed the window itself.
  if (allowed && IsWindow(hwnd)) DestroyWindow(hwnd);
}

// A theme fixed by the config ignores the system. The comparison with the stored theme keeps
// repeated notices from emitting more than one event per change.
void Win32Platform::on_theme_setting(Window& window) {
  if (window.theme_fixed) return;
  const Theme theme = system_theme();
  if (theme == window.theme) return;
  window.theme = theme;
  apply_title_bar_theme(window.hwnd, theme);
  if (window.webview) window.webview->set_color_scheme(theme);
  WindowEvent event;
  event.kind = WindowEvent::Kind::theme_changed;
  event.window_label = window.label;
  event.theme = theme;
  emit(std::move(event));
}

// Takes ownership of the record and erases it before emitting, so a handler sees the label as free
// and may reuse it at once. The record itself lives until this function returns.
void Win32Platform::on_destroyed(HWND hwnd) {
  auto found = windows_.begin();
  while (found != windows_.end() && found->second->hwnd != hwnd) ++found;
  if (found == windows_.end()) return;
  std::unique_ptr<Window> window = std::move(found->second);
  windows_.erase(found);
  if (window->small_icon != nullptr) DestroyIcon(window->small_icon);
  WindowEvent event;
  event.kind = WindowEvent::Kind::destroyed;
  event.window_label = window->label;
  emit(std::move(event));
}

LRESULT CALLBACK Win32Platform::window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* window = static_cast<Window*>(create->lpCreateParams);
    window->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // WM_GETMINMAXINFO can arrive before WM_NCCREATE, when no record is attached yet, and messages
  // after WM_NCDESTROY find the pointer cleared.
  if (window == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  Win32Platform& platform = *window->platform;

  switch (message) {
    case WM_CLOSE:
      platform.on_close(*window);
      // Returning here keeps the message from DefWindowProcW, which would destroy the window even
      // if the handler had refused.
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      // Windows wants tracking limits for the outer window, while the record holds client sizes. A
      // 600 pixel minimum with side borders of 8 and 8 becomes 616.
      const LONG frame_width = window->frame.left + window->frame.right;
      const LONG frame_height = window->frame.top + window->frame.bottom;
      if (window->min_client) {
        limits->ptMinTrackSize = {static_cast<LONG>(window->min_client->width) + frame_width,
                                  static_cast<LONG>(window->min_client->height) + frame_height};
      }
      if (window->max_client) {
        limits->ptMaxTrackSize = {static_cast<LONG>(window->max_client->width) + frame_width,
                                  static_cast<LONG>(window->max_client->height) + frame_height};
      }
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (lparam != 0 && lstrcmpW(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0) {
        platform.on_theme_setting(*window);
      }
      break;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // Moving to the suggested rectangle sends WM_SIZE when the size changes, so the web view is
      // refitted and the resized event is out before scale_changed.
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      RECT client{};
      GetClientRect(hwnd, &client);
      WindowEvent event;
      event.kind = WindowEvent::Kind::scale_changed;
      event.window_label = window->label;
      // 96 DPI is a scale of 1, so 144 gives 1.5.
      event.scale_factor = LOWORD(wparam) / 96.0;
      event.size = {static_cast<std::uint32_t>(client.right), static_cast<std::uint32_t>(client.bottom)};
      platform.emit(std::move(event));
      return 0;
    }
    // The parent gets WM_DESTROY before its children are destroyed, so the container is still
    // there for the drop target to be revoked and the web view to be let go in order.
    case WM_DESTROY:
      if (window->drop_target) revoke_drop_target(window->container);
      window->webview.reset();
      if (window->container != nullptr) DestroyWindow(window->container);
      window->container = nullptr;
      break;
    case WM_NCDESTROY:
      // Cleared first, because on_destroyed() frees the record and DefWindowProcW is still to be
      // called for this handle.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      platform.on_destroyed(hwnd);
      return DefWindowProcW(hwnd, message, wparam, lparam);
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Observes messages and passes them on to window_procedure through DefSubclassProc. Handlers run
// inside emit() and may destroy the window, so no case touches the record after emitting.
LRESULT CALLBACK Win32Platform::window_subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                                DWORD_PTR data) {
  auto* window = reinterpret_cast<Window*>(data);
  Win32Platform& platform = *window->platform;
  switch (message) {
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) {
        platform.fit_container(*window);
        WindowEvent event;
        event.kind = WindowEvent::Kind::resized;
        event.window_label = window->label;
        event.size = {LOWORD(lparam), HIWORD(lparam)};
        platform.emit(std::move(event));
      }
      break;
    case WM_MOVE: {
      if (window->webview) window->webview->parent_moved();
      RECT outer{};
      // WM_MOVE itself carries the client area's corner; the event reports the outer one, so the
      // window rectangle is read instead.
      GetWindowRect(hwnd, &outer);
      WindowEvent event;
      event.kind = WindowEvent::Kind::moved;
      event.window_label = window->label;
      event.position = {outer.left, outer.top};
      platform.emit(std::move(event));
      break;
    }
    case WM_ACTIVATE: {
      WindowEvent event;
      event.kind = LOWORD(wparam) == WA_INACTIVE ? WindowEvent::Kind::blurred : WindowEvent::Kind::focused;
      event.window_label = window->label;
      platform.emit(std::move(event));
      break;
    }
    case WM_SETFOCUS:
    case WM_ENTERSIZEMOVE:
      if (window->webview) window->webview->focus();
      break;
    case WM_NCDESTROY:
      // The subclass has to go before the message is passed on, since window_procedure frees the
      // record that its data points to.
      RemoveWindowSubclass(hwnd, window_subclass, subclass_id);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK Win32Platform::container_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETFOCUS) {
    // Keyboard focus belongs to the web view's own window inside.
    if (HWND child = GetWindow(hwnd, GW_CHILD)) SetFocus(child);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace corvanel::window::win32
