// The engine killed from outside while the page's calls are pending: the
// host ends with the engine's message and 101, and leaves no engine process
// behind. The engine layer's own processes, read from /proc.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "host_fault_fixture.h"
#include "process_memory.h"
#include "window/engine/engine_platform.h"
#include "window/engine/engine_test_access.h"

namespace corvanel::e2e {
namespace {

using namespace std::chrono_literals;

// Processes of the engine's group that still run (zombies, which only wait
// for whoever reaps them, are not counted), after waiting up to two seconds
// for them to go.
int engine_processes_left(long group) {
  int left = 0;
  for (int attempt = 0; attempt < 200; ++attempt) {
    left = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const auto end_of_name = line.rfind(')');
      if (end_of_name == std::string::npos) continue;
      std::istringstream fields(line.substr(end_of_name + 2));
      char state = 0;
      long parent = 0;
      long process_group = 0;
      fields >> state >> parent >> process_group;
      if (process_group == group && state != 'Z' && state != 'X') ++left;
    }
    if (left == 0) break;
    std::this_thread::sleep_for(10ms);
  }
  return left;
}

TEST_F(HostFaultTest, AnEngineKilledWhileCallsArePendingEndsTheHostWithItsMessageAnd101) {
  MemoryReport memory("engine killed while calls are pending");
  // Two calls held unanswered (the page's first two): the engine dies with
  // both open.
  std::vector<bridge::InvokeResponder> pending;
  std::promise<long> ready;
  auto engine = ready.get_future();
  build({{"main", "bridge://localhost/index.html"}}, [&](bridge::Invoke& invoke) {
    if (invoke.request.command != "soak_ready" && invoke.request.command != "soak_ticks") return false;
    if (pending.size() < 2) {
      pending.push_back(invoke.responder);
      if (pending.size() == 2)
        ready.set_value(window::engine::EngineTestAccess::engine_process_id(
            static_cast<window::engine::EnginePlatform&>(*platform_)));
    }
    return true;
  });
  ASSERT_TRUE(host_);

  long pid = -1;
  std::thread killer([&] {
    if (engine.wait_for(60s) != std::future_status::ready) return platform_->exit(2);
    pid = engine.get();
    ::kill(static_cast<pid_t>(pid), SIGKILL);
  });
  testing::internal::CaptureStderr();
  const auto status = host_->run();
  const std::string errors = testing::internal::GetCapturedStderr();
  killer.join();

  ASSERT_TRUE(status.ok()) << status.error().message;
  EXPECT_EQ(*status, 101) << errors;
  EXPECT_NE(errors.find("engine error: the web engine ended unexpectedly (signal Killed)\n"), std::string::npos)
      << errors;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(engine_processes_left(pid), 0) << "engine processes were left behind";

  // The answers come after the engine is gone, then after the whole
  // platform is: they reach nothing.
  ASSERT_EQ(pending.size(), 2u);
  pending[0].resolve_json("\"too late\"");
  host_.reset();
  platform_.reset();
  pending[1].resolve_json("\"later still\"");
  memory.report("exit status " + std::to_string(*status));
}

}  // namespace
}  // namespace corvanel::e2e
