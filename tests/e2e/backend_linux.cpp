// The engine layer as the end-to-end tests drive it.
#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <vector>

#include "backend.h"
#include "window/engine/engine_platform.h"
#include "window/engine/engine_test_access.h"

namespace corvanel::e2e::backend {
namespace {

using window::engine::EnginePlatform;
using window::engine::EngineTestAccess;

EnginePlatform& engine_platform(window::Platform& platform) { return static_cast<EnginePlatform&>(platform); }

// The engine's renderer processes: its descendants started as renderers.
std::vector<pid_t> renderer_processes(pid_t engine) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    std::ifstream command_line(entry.path() / "cmdline");
    const std::string arguments((std::istreambuf_iterator<char>(command_line)), std::istreambuf_iterator<char>());
    if (arguments.find("--type=renderer") == std::string::npos) continue;
    // Up the parents to the engine, or to the first process.
    for (pid_t at = pid; at > 1;) {
      std::ifstream stat("/proc/" + std::to_string(at) + "/stat");
      std::string line;
      std::getline(stat, line);
      const auto after_name = line.rfind(')');
      if (after_name == std::string::npos) break;
      std::istringstream fields(line.substr(after_name + 2));
      char state = 0;
      pid_t parent = 0;
      fields >> state >> parent;
      if (parent == engine) {
        found.push_back(pid);
        break;
      }
      at = parent;
    }
  }
  return found;
}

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
