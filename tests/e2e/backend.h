// What the end-to-end fixture needs of the backend the build has, and
// nothing else does: the platform made as the executable makes it, with the
// stand-in remote origin answered from memory, and the test-only readings
// and commands of that backend. backend_linux.cpp drives the engine layer,
// backend_win.cpp the Win32 layer and its web-view runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "window/platform.h"
#include "window/webview_options.h"

namespace corvanel::e2e::backend {

// True when the platform must be made, run and ended on one thread (the
// Win32 layer's windows and COM apartment belong to the thread that made
// them); the engine layer is made on the test's thread and run on another.
extern const bool platform_lives_on_its_loop_thread;

// The platform of the build, headless where the backend can be, with
// requests to `origin` answered by `handler` (none when it is empty).
Result<std::unique_ptr<window::Platform>> make_platform(std::string_view origin, window::SchemeHandler handler);

// Runs a DevTools protocol method in the web view's page (screenshots,
// trusted input, network conditions); done gets the result object as JSON
// text, on the loop thread. Loop thread only.
void send_page_command(window::Platform& platform, const std::string& webview_label, const std::string& method,
                       const std::string& params, std::function<void(Result<std::string>)> done);

// Requests held for a handler whose answer has not been applied yet, over
// every web view. Loop thread only.
std::size_t held_request_count(window::Platform& platform);

// Ends every renderer process of the engine from outside (SIGKILL), as the
// system does under memory pressure. Any thread.
Result<void> kill_renderers(window::Platform& platform);

// The browser process that serves the web view, by the backend's own
// account (the engine layer's engine, the runtime's BrowserProcessId); 0
// when there is none. Loop thread only.
long browser_process_id(window::Platform& platform, const std::string& webview_label);

// Ends that browser process from outside (SIGKILL), as a crash, the system
// or a user would; every page it serves goes with it. Any thread.
Result<void> kill_browser(long browser_process_id);

// The line the backend writes to standard error when its browser process
// is killed; empty where it writes none (the Win32 layer hears of the end
// through the runtime's ProcessFailed, which carries no text to pass on).
extern const std::string_view browser_killed_report;

// How many processes of that browser still run a moment after its end,
// where the test can see them (the engine layer's process group); nullopt
// where it cannot (the relay, on the Linux side, owns and reaps the engine
// of the Windows runtime).
std::optional<int> browser_processes_left(long browser_process_id);

// The system's window of a window of the platform, where it is the
// platform's own and outlives the web view in it (a Win32 HWND); nullopt
// where the window is the engine's and goes with its browser process.
// Loop thread only.
std::optional<std::uintptr_t> native_window(window::Platform& platform, const std::string& window_label);

// What the backend's own bookkeeping found wrong in one test: from
// start_account() to account_report(), every object the web-view runtime
// still holds, every deferral left uncompleted or completed twice, every
// out-string not freed; "" when all is well or the backend keeps no such
// account.
std::uint64_t start_account();
std::string account_report(std::uint64_t account);

// Puts the host's user-data folder (the profile of what a Host makes) in
// `folder` while it lives, where the system lets a test do so (Linux: the
// XDG data home). On Windows it stays the known folder of the test's Wine
// prefix, which exists for the tests alone.
class DataHomeRedirect {
 public:
  explicit DataHomeRedirect(const std::filesystem::path& folder);
  ~DataHomeRedirect();
  DataHomeRedirect(const DataHomeRedirect&) = delete;
  DataHomeRedirect& operator=(const DataHomeRedirect&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace corvanel::e2e::backend
