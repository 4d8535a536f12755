// The engine killed from outside while the page's calls are pending: the
// host starts a new engine and the page comes back on it; the dead
// document's answers reach nothing, and the killed engine leaves no process
// behind. The engine layer's own processes, read from /proc.
#include <gtest/gtest.h>

#include <signal.h>

#include <future>
#include <thread>
#include <vector>

#include "engine_processes.h"
#include "host_fault_fixture.h"
#include "process_memory.h"
#include "window/engine/engine_platform.h"
#include "window/engine/engine_test_access.h"

namespace corvanel::e2e {
namespace {

using namespace std::chrono_literals;

TEST_F(HostFaultTest, AnEngineKilledWhileCallsArePendingIsStartedAgainAndTheDeadCallsReachNothing) {
  MemoryReport memory("engine killed while calls are pending");
  // Two calls held unanswered (the first page's first two): the engine dies
  // with both open. The page that comes back on the next engine ends the
  // run.
  std::vector<bridge::InvokeResponder> pending;
  std::vector<long> engines;  // the engine of each document that got ready
  build({{"main", "bridge://localhost/index.html"}}, [&](bridge::Invoke& invoke) {
    if (invoke.request.command != "soak_ready" && invoke.request.command != "soak_ticks") return false;
    if (invoke.request.command == "soak_ready") {
      engines.push_back(window::engine::EngineTestAccess::engine_process_id(
          static_cast<window::engine::EnginePlatform&>(*platform_)));
      if (engines.size() == 2) {
        // The dead document's answers come after its engine is gone.
        pending[0].resolve_json("\"too late\"");
        platform_->post([&] { platform_->destroy_window("main"); });
      }
    }
    if (engines.size() == 1 && pending.size() < 2) {
      pending.push_back(invoke.responder);
      if (pending.size() == 2) ::kill(static_cast<pid_t>(engines.front()), SIGKILL);
    }
    return true;
  });
  ASSERT_TRUE(host_);

  // Ends a run whose page never comes back.
  std::promise<void> ended;
  std::thread watchdog([&, end = ended.get_future()] {
    if (end.wait_for(60s) != std::future_status::ready) platform_->exit(2);
  });
  testing::internal::CaptureStderr();
  const auto status = host_->run();
  const std::string errors = testing::internal::GetCapturedStderr();
  ended.set_value();
  watchdog.join();

  ASSERT_TRUE(status.ok()) << status.error().message;
  EXPECT_EQ(*status, 0) << errors;
  EXPECT_NE(errors.find("engine error: the web engine ended unexpectedly (signal Killed)\n"), std::string::npos)
      << errors;
  ASSERT_EQ(engines.size(), 2u) << "the page did not come back";
  EXPECT_NE(engines[0], engines[1]);
  EXPECT_EQ(engine_processes_left(engines[0]), 0) << "processes of the killed engine were left behind";

  // The other answer comes after the whole platform is gone: it reaches
  // nothing.
  ASSERT_EQ(pending.size(), 2u);
  host_.reset();
  platform_.reset();
  pending[1].resolve_json("\"later still\"");
  memory.report("exit status " + std::to_string(*status));
}

}  // namespace
}  // namespace corvanel::e2e
