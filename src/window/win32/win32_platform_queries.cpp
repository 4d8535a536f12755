// The readings and operations the window and web-view commands ask of a
// window: its state, the monitors, the pointer, the web view's bounds, the
// maximize toggle, and bringing a window to the front.
#include <algorithm>
#include <vector>

#include "system/error_text.h"
#include "system/wide_text.h"
#include "window/win32/dpi.h"
#include "window/win32/win32_platform.h"
#include "window/win32/win32_window.h"

namespace corvanel::window::win32 {

namespace {

// Clamps at zero before the unsigned cast, where a negative span would turn into a huge number.
// {100, 50, 900, 650} gives 800 by 600.
PhysicalSize size_of(const RECT& rect) {
  return {static_cast<std::uint32_t>(std::max<LONG>(0, rect.right - rect.left)),
          static_cast<std::uint32_t>(std::max<LONG>(0, rect.bottom - rect.top))};
}

// The extra character makes room for the terminator that GetWindowTextW writes but does not count.
// A title of 8 characters uses a buffer of 9 and is cut back to 8; a return of 0 gives an empty
// string.
std::string window_title(HWND hwnd) {
  std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, title.data(), static_cast<int>(title.size()))));
  return system::to_utf8(title);
}

std::string window_not_found(const std::string& label) { return "window " + label + " not found"; }

// Collects handles alone; returning TRUE keeps the enumeration going to the next monitor.
BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto& found = *reinterpret_cast<std::vector<HMONITOR>*>(data);
  found.push_back(monitor);
  return TRUE;
}

}  // namespace

// Answers through done once, with an error for an unknown label or the full state. Most values are
// read from the native window at this moment; resizable and theme come from the record.
void Win32Platform::query_window(const std::string& window_label, QueryReply<WindowState> done) {
  auto found = windows_.find(window_label);
  if (found == windows_.end()) return done(make_error(window_not_found(window_label)));
  const Window& window = *found->second;
  HWND hwnd = window.hwnd;
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));

  WindowState state;
  state.title = window_title(hwnd);
  RECT outer{}, client{};
  GetWindowRect(hwnd, &outer);
  GetClientRect(hwnd, &client);
  POINT client_origin{0, 0};
  ClientToScreen(hwnd, &client_origin);
  state.outer_position = {outer.left, outer.top};
  state.outer_size = size_of(outer);
  state.inner_position = {client_origin.x, client_origin.y};
  state.inner_size = size_of(client);
  state.scale_factor = window_scale(hwnd);

  state.minimized = IsIconic(hwnd) != FALSE;
  state.maximized = IsZoomed(hwnd) != FALSE;
  // A window without a caption or frame that covers its whole monitor.
  if ((style & (WS_CAPTION | WS_THICKFRAME)) == 0 && !state.minimized) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
      // Compared with the monitor's full rectangle, not its work area, so a frameless window that
      // leaves the taskbar uncovered does not count as fullscreen.
      state.fullscreen = EqualRect(&outer, &monitor.rcMonitor) != FALSE;
    }
  }
  state.focused = GetForegroundWindow() == hwnd;
  // WS_CAPTION is made of two bits, one of which is WS_BORDER, so both must be present. A plain
  // nonzero test would accept a window that has just a border.
  state.decorated = (style & WS_CAPTION) == WS_CAPTION;
  // Taken from the record because an undecorated window is created without WS_THICKFRAME, even
  // when its config allows resizing.
  state.resizable = window.resizable;
  state.maximizable = (style & WS_MAXIMIZEBOX) != 0;
  state.minimizable = (style & WS_MINIMIZEBOX) != 0;
  const UINT close_item = GetMenuState(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND);
  // GetMenuState returns -1 when the item is absent, which counts as closable here. It is tested
  // first because -1 has all bits set and would otherwise read as greyed.
  state.closable = close_item == static_cast<UINT>(-1) || (close_item & (MF_GRAYED | MF_DISABLED)) == 0;
  state.visible = IsWindowVisible(hwnd) != FALSE;
  state.enabled = IsWindowEnabled(hwnd) != FALSE;
  state.always_on_top = (ex_style & WS_EX_TOPMOST) != 0;
  state.theme = window.theme;
  done(std::move(state));
}

void Win32Platform::query_monitors(const std::string& window_label, QueryReply<MonitorList> done) {
  std::vector<HMONITOR> monitors;
  if (!EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors))) {
    return done(make_error(system::os_error_text(GetLastError())));
  }
  // Stays null for an unknown label. The monitors are still listed then, with no current one
  // marked.
  HMONITOR current = nullptr;
  if (HWND hwnd = native_window(window_label)) current = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);

  MonitorList list;
  for (HMONITOR monitor : monitors) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    // A monitor whose details cannot be read is left out of the list instead of failing the whole
    // query.
    if (!GetMonitorInfoW(monitor, &info)) continue;
    MonitorInfo entry;
    const std::wstring device(info.szDevice);
    if (!device.empty()) entry.name = system::to_utf8(device);
    entry.position = {info.rcMonitor.left, info.rcMonitor.top};
    entry.size = size_of(info.rcMonitor);
    entry.work_area_position = {info.rcWork.left, info.rcWork.top};
    entry.work_area_size = size_of(info.rcWork);
    entry.scale_factor = monitor_scale(monitor);
    // The size before push_back is the index this entry is about to get, so skipped monitors do
    // not shift it: if the second of three is skipped, the third gets index 1.
    if ((info.dwFlags & MONITORINFOF_PRIMARY) != 0) list.primary = list.monitors.size();
    if (monitor == current) list.current = list.monitors.size();
    list.monitors.push_back(std::move(entry));
  }
  done(std::move(list));
}

void Win32Platform::query_cursor_position(QueryReply<PhysicalPosition> done) {
  POINT point{};
  if (!GetCursorPos(&point)) return done(make_error(system::os_error_text(GetLastError())));
  done(PhysicalPosition{point.x, point.y});
}

void Win32Platform::query_webview_bounds(const std::string& webview_label, QueryReply<WebViewBounds> done) {
  Window* window = find_by_webview(webview_label);
  if (window == nullptr || window->container == nullptr) {
    return done(make_error("web view " + webview_label + " not found"));
  }
  // The container's place in its window's client area is the web view's.
  RECT bounds{};
  GetWindowRect(window->container, &bounds);
  // Maps both corners, hence the count of 2, from screen to client coordinates. With the client
  // origin at 108,131 on screen, {108, 131, 908, 731} becomes {0, 0, 800, 600}.
  MapWindowPoints(HWND_DESKTOP, window->hwnd, reinterpret_cast<POINT*>(&bounds), 2);
  done(WebViewBounds{{bounds.left, bounds.top}, size_of(bounds)});
}

void Win32Platform::toggle_maximize(const std::string& window_label, QueryReply<void> done) {
  HWND hwnd = native_window(window_label);
  if (hwnd == nullptr) return done(make_error(window_not_found(window_label)));
  // ShowWindow's return value tells whether the window was visible before, not whether the call
  // worked, so it is not used as a result.
  ShowWindow(hwnd, IsZoomed(hwnd) ? SW_RESTORE : SW_MAXIMIZE);
  done({});
}

void Win32Platform::show_and_focus(const std::string& window_label, QueryReply<void> done) {
  HWND hwnd = native_window(window_label);
  if (hwnd == nullptr) return done(make_error(window_not_found(window_label)));
  // A minimized window comes back at its old place and size; a maximized
  // one stays maximized.
  ShowWindow(hwnd, IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
  // Allowed because the start that asked, in front itself, gave its leave.
  SetForegroundWindow(hwnd);
  done({});
}

}  // namespace corvanel::window::win32
