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
