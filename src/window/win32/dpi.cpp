/*
 * Raises the process's DPI awareness and turns DPI values into scale factors. Every newer system
 * function goes through lookup(), whose null result sends the caller to the next older form or to
 * a default.
 */
#include "window/win32/dpi.h"

namespace corvanel::window::win32 {
namespace {

// Gives null both for a module that did not load and for a name it does not export, so callers
// need one test.
template <typename Function>
Function lookup(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loaded on first use and never freed, so function pointers taken from it stay valid. A failed
// load is remembered as null too.
HMODULE shcore() {
  static HMODULE module = LoadLibraryW(L"shcore.dll");
  return module;
}

// Values of the awareness contexts and of PROCESS_PER_MONITOR_DPI_AWARE.
const auto per_monitor_aware_v2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
const auto per_monitor_aware = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
constexpr int process_per_monitor_dpi_aware = 2;

}  // namespace

void make_process_dpi_aware() {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  using SetContext = BOOL(WINAPI*)(HANDLE);
  using SetAwareness = HRESULT(WINAPI*)(int);
  using SetAware = BOOL(WINAPI*)();
  if (auto set_context = lookup<SetContext>(user32, "SetProcessDpiAwarenessContext")) {
    // Version 1 is tried only after version 2 is refused. If both are, the older functions below
    // are still not tried.
    if (!set_context(per_monitor_aware_v2)) set_context(per_monitor_aware);
  } else if (auto set_awareness = lookup<SetAwareness>(shcore(), "SetProcessDpiAwareness")) {
    set_awareness(process_per_monitor_dpi_aware);
  } else if (auto set_aware = lookup<SetAware>(user32, "SetProcessDPIAware")) {
    set_aware();
  }
}

double monitor_scale(HMONITOR monitor) {
  using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  if (auto get_dpi = lookup<GetDpiForMonitor>(shcore(), "GetDpiForMonitor")) {
    UINT dpi_x = 0, dpi_y = 0;
    // A DPI of 144 gives 144 / 96.0 = 1.5.
    if (SUCCEEDED(get_dpi(monitor, 0, &dpi_x, &dpi_y)) && dpi_x > 0) return dpi_x / 96.0;
  }
  return 1.0;
}

double window_scale(HWND window) {
  using GetDpiForWindow = UINT(WINAPI*)(HWND);
  if (auto get_dpi = lookup<GetDpiForWindow>(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")) {
    if (UINT dpi = get_dpi(window); dpi > 0) return dpi / 96.0;
  }
  // Reached when the function is absent or returns 0, as it does for an invalid window.
  return monitor_scale(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY));
}

}  // namespace corvanel::window::win32
