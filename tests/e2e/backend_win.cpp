// The Win32 layer as the end-to-end tests drive it: the platform the
// executable makes, with the tests' hooks, and its web views made by
// whichever runtime sits beside the test program as WebView2Loader.dll
// (the engine-backed one for these tests). What only that runtime can do
// (kill its renderers, keep an account of its objects) it exports; a runtime
// without those exports says so.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backend.h"
#include "window/win32/win32_platform.h"
#include "window/win32/win32_test_access.h"

namespace corvanel::e2e::backend {
namespace {

using window::win32::Win32Platform;
using window::win32::Win32TestAccess;

Win32Platform& win32_platform(window::Platform& platform) { return static_cast<Win32Platform&>(platform); }

// An export of the runtime the Win32 layer loaded; null when it has none.
template <typename Function>
Function runtime_export(const char* name) {
  HMODULE runtime = GetModuleHandleW(L"WebView2Loader.dll");
  if (runtime == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(runtime, name)));
}

}  // namespace

const bool platform_lives_on_its_loop_thread = true;

Result<std::unique_ptr<window::Platform>> make_platform(std::string_view origin, window::SchemeHandler handler) {
  window::win32::Win32TestHooks hooks;
  if (handler) hooks.intercepted_origins[std::string(origin)] = std::move(handler);
  auto platform = std::make_unique<Win32Platform>(std::move(hooks));
  if (!platform->start_error().empty()) return make_error(platform->start_error());
  return std::unique_ptr<window::Platform>(std::move(platform));
}

void send_page_command(window::Platform& platform, const std::string& webview_label, const std::string& method,
                       const std::string& params, std::function<void(Result<std::string>)> done) {
  Win32TestAccess::call_devtools_method(win32_platform(platform), webview_label, method, params, std::move(done));
}

std::size_t held_request_count(window::Platform& platform) {
  return Win32TestAccess::held_request_count(win32_platform(platform));
}

Result<void> kill_renderers(window::Platform&) {
  using KillRenderers = int (*)();
  auto kill = runtime_export<KillRenderers>("engine_runtime_kill_renderers");
  if (kill == nullptr) return make_error("the web-view runtime cannot end its renderers");
  if (kill() != 1) return make_error("the web-view runtime has no renderer to end");
  return {};
}

long browser_process_id(window::Platform& platform, const std::string& webview_label) {
  return static_cast<long>(Win32TestAccess::browser_process_id(win32_platform(platform), webview_label));
}

Result<void> kill_browser(long browser_process_id) {
  using KillBrowser = int (*)(unsigned long);
  auto kill = runtime_export<KillBrowser>("engine_runtime_kill_browser_process");
  if (kill == nullptr) return make_error("the web-view runtime cannot end its browser process");
  if (kill(static_cast<unsigned long>(browser_process_id)) != 1) {
    return make_error("the web-view runtime has no browser process " + std::to_string(browser_process_id));
  }
  return {};
}

const std::string_view browser_killed_report{};

std::optional<int> browser_processes_left(long) { return std::nullopt; }

std::optional<std::uintptr_t> native_window(window::Platform& platform, const std::string& window_label) {
  return reinterpret_cast<std::uintptr_t>(win32_platform(platform).native_window(window_label));
}

std::uint64_t start_account() {
  using Checkpoint = unsigned long long (*)();
  auto checkpoint = runtime_export<Checkpoint>("engine_runtime_checkpoint");
  return checkpoint == nullptr ? 0 : checkpoint();
}

std::string account_report(std::uint64_t account) {
  using Report = int (*)(unsigned long long, char*, int);
  auto report = runtime_export<Report>("engine_runtime_report");
  if (report == nullptr) return {};
  std::vector<char> text(4096);
  int length = report(account, text.data(), static_cast<int>(text.size()));
  if (length > static_cast<int>(text.size())) {
    text.resize(static_cast<std::size_t>(length));
    length = report(account, text.data(), length);
  }
  if (length <= 0) return {};
  return std::string(text.data(), std::min(static_cast<std::size_t>(length), text.size()));
}

DataHomeRedirect::DataHomeRedirect(const std::filesystem::path&) {}
DataHomeRedirect::~DataHomeRedirect() = default;

}  // namespace corvanel::e2e::backend
