// The engine layer as the end-to-end tests drive it.
#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <vector>

#include "backend.h"
#include "engine_processes.h"
#include "window/engine/engine_platform.h"
#include "window/engine/engine_test_access.h"

namespace corvanel::e2e::backend {
namespace {

using window::engine::EnginePlatform;
using window::engine::EngineTestAccess;

EnginePlatform& engine_platform(window::Platform& platform) { return static_cast<EnginePlatform&>(platform); }

}  // namespace

const bool platform_lives_on_its_loop_thread = false;

Result<std::unique_ptr<window::Platform>> make_platform(std::string_view origin, window::SchemeHandler handler) {
  window::engine::EngineOptions options;
  options.headless = true;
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
  platform.post([&] { engine.set_value(EngineTestAccess::engine_process_id(engine_platform(platform))); });
  const long process = asked.get();
  if (process <= 0) return make_error("no engine runs");
  for (const pid_t renderer : renderer_processes(static_cast<pid_t>(process))) kill(renderer, SIGKILL);
  return {};
}

std::uint64_t start_account() { return 0; }
std::string account_report(std::uint64_t) { return {}; }

DataHomeRedirect::DataHomeRedirect(const std::filesystem::path& folder) {
  if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
}

DataHomeRedirect::~DataHomeRedirect() {
  if (old_) {
    setenv("XDG_DATA_HOME", old_->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace corvanel::e2e::backend
