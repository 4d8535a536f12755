// The engine layer as the end-to-end tests drive it.
#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "backend.h"
#include "engine_processes.h"
#include "window/engine/engine_platform.h"
#include "window/engine/engine_test_access.h"

namespace corvanel::e2e::backend {
namespace {

using window::engine::EnginePlatform;
using window::engine::EngineTestAccess;

// The cast is unchecked, so the platform must be one that make_platform below returned.
EnginePlatform& engine_platform(window::Platform& platform) { return static_cast<EnginePlatform&>(platform); }

}  // namespace

const bool platform_lives_on_its_loop_thread = false;

Result<std::unique_ptr<window::Platform>> make_platform(std::string_view origin, window::SchemeHandler handler) {
  window::engine::EngineOptions options;
  options.headless = true;
  // Shorter than the program's, for the tests of a page that stops
  // answering; long enough that a page slowed by the sanitizers is not.
  options.unresponsive_after = std::chrono::seconds(3);
  if (const char* log = std::getenv("CORVANEL_ENGINE_LOG")) options.engine_log = log;
  if (handler) options.intercepted_origins[std::string(origin)] = std::move(handler);
  return std::unique_ptr<window::Platform>(std::make_unique<EnginePlatform>(std::move(options)));
}

void send_page_command(window::Platform& platform, const std::string& webview_label, const std::string& method,
                       const std::string& params, std::function<void(Result<std::string>)> done) {
  EngineTestAccess::send_page_command(engine_platform(platform), webview_label, method, params, std::move(done));
}

std::size_t held_request_count(window::Platform& platform) {
  return EngineTestAccess::held_request_count(engine_platform(platform));
}

Result<void> kill_renderers(window::Platform& platform) {
  std::promise<long> engine;
  auto asked = engine.get_future();
  // The engine's id is read in a task on the platform's loop, and get() blocks until that task has
  // run, so the loop must be running for this to return.
  platform.post([&] { engine.set_value(EngineTestAccess::engine_process_id(engine_platform(platform))); });
  const long process = asked.get();
  if (process <= 0) return make_error("no engine runs");
  // A renderer may end by itself after it was listed; kill then fails, and the result is dropped
  // because the process is gone either way.
  for (const pid_t renderer : renderer_processes(static_cast<pid_t>(process))) kill(renderer, SIGKILL);
  return {};
}

// One engine serves every web view here, so the label makes no difference.
long browser_process_id(window::Platform& platform, const std::string&) {
  return EngineTestAccess::engine_process_id(engine_platform(platform));
}

Result<void> kill_browser(long browser_process_id) {
  // Zero or less must not reach kill: 0 would signal the test's whole process group, and -1 every
  // process the test may signal.
  if (browser_process_id <= 0) return make_error("no engine runs");
  // Success means that the signal was sent; the process may still be ending when this returns.
  if (kill(static_cast<pid_t>(browser_process_id), SIGKILL) != 0) {
    return make_error("the engine " + std::to_string(browser_process_id) + " could not be killed");
  }
  return {};
}

// "Killed" is the system's name for SIGKILL, so this text depends on the signal that kill_browser
// sends.
const std::string_view browser_killed_report = "engine error: the web engine ended unexpectedly (signal Killed)\n";

std::optional<int> browser_processes_left(long browser_process_id) { return engine_processes_left(browser_process_id); }

// The engine's window is its own, and goes with its browser process.
std::optional<std::uintptr_t> native_window(window::Platform&, const std::string&) { return std::nullopt; }

std::uint64_t start_account() { return 0; }
std::string account_report(std::uint64_t) { return {}; }

DataHomeRedirect::DataHomeRedirect(const std::filesystem::path& folder) {
  // old_ takes a copy, since the setenv below may invalidate the pointer from getenv. It stays
  // empty when the variable was not set, which the destructor tells apart from one set to an empty
  // text.
  if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
}

// The environment belongs to the whole process, so nested redirects must end in reverse order: the
// inner one puts back the outer one's folder, and the outer one the original state.
DataHomeRedirect::~DataHomeRedirect() {
  if (old_) {
    setenv("XDG_DATA_HOME", old_->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace corvanel::e2e::backend
