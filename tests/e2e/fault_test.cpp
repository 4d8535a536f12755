// Faults around the whole host in the real engine: the engine killed while a
// call is pending, and web views closed while events are being delivered to
// them. Each test runs the real Host on an engine of its own (the shared one
// of the other tests stays untouched) and prints the process's memory before
// and after.
//
// The ordinary end (the engine closing by itself gives status 0) and a failed
// start (101 with "Failed to setup app: ...") are covered by
// tests/exe/exit_statuses_test.sh and engine_start_test.cpp.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "builtin_context.h"
#include "commands/arguments.h"
#include "engine_processes.h"
#include "host.h"
#include "host_builder.h"
#include "process_memory.h"
#include "window/engine/engine_platform.h"
#include "window/engine/engine_test_access.h"

namespace corvanel::e2e {
namespace {

using namespace std::chrono_literals;

// Calls "soak_ready" from every document of the local origin once it has
// loaded, with a handler slot for the "soak://tick" event; the page then
// reports the ticks it has heard through "soak_ticks", at once and at every
// 50th (a timer
// would be slowed down: the engine throttles pages that are not shown). A
// document whose address says close-after-ticks closes itself at that tick.
constexpr std::string_view ready_script = R"JS(
  if (location.origin === 'http://bridge.localhost') {
    window.addEventListener('DOMContentLoaded', () => {
      const bridge = window.__BRIDGE_INTERNALS__;
      let ticks = 0;
      const limit = Number(new URLSearchParams(location.search).get('close-after-ticks') || 0);
      const handler = bridge.transformCallback(() => {
        ticks++;
        if (ticks % 50 === 0) bridge.invoke('soak_ticks', { ticks });
        if (limit && ticks === limit) window.close();
      });
      bridge.invoke('soak_ready', { handler });
      bridge.invoke('soak_ticks', { ticks });
    });
  })JS";

class ReadyScriptPlugin : public Plugin {
 public:
  std::string_view name() const override { return "soak"; }
  std::optional<std::string> page_script() const override { return std::string(ready_script); }
  bool handle(bridge::Invoke&) override { return false; }
};

// A host with the welcome page in each window, on an engine of its own, with
// the application commands above. The user-data folder lives in a scratch
// folder for the test's time.
class HostFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/corvanel-fault-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    scratch_ = folder;
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_data_home_ = old;
    setenv("XDG_DATA_HOME", scratch_.c_str(), 1);
  }
  void TearDown() override {
    if (old_data_home_) {
      setenv("XDG_DATA_HOME", old_data_home_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }

  // Makes the platform and the host for windows of these labels and URLs.
  void build(const std::vector<std::pair<std::string, std::string>>& windows, CommandHandler commands) {
    window::engine::EngineOptions options;
    options.headless = true;
    if (const char* log = std::getenv("CORVANEL_ENGINE_LOG")) options.engine_log = log;
    platform_ = std::make_unique<window::engine::EnginePlatform>(std::move(options));

    auto builder = HostBuilder::create([] { return Result<std::string>(std::string("fault-key-0123456789")); });
    ASSERT_TRUE(builder.ok());
    builder->register_plugin(std::make_unique<ReadyScriptPlugin>());
    builder->set_command_handler(std::move(commands));
    auto context = build_builtin_context();
    ASSERT_TRUE(context.ok()) << context.error().message;
    const WindowConfig main = context->config.windows.at(0);
    context->config.windows.clear();
    for (const auto& [label, url] : windows) {
      WindowConfig config = main;
      config.label = label;
      config.url.value = url;
      context->config.windows.push_back(std::move(config));
    }
    host_ = std::make_unique<Host>(std::move(*builder), std::move(*context), *platform_);
  }

  std::filesystem::path scratch_;
  std::optional<std::string> old_data_home_;
  std::unique_ptr<window::engine::EnginePlatform> platform_;
  std::unique_ptr<Host> host_;
};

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
      engines.push_back(window::engine::EngineTestAccess::engine_process_id(*platform_));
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

// Ticks heard by each page, as the pages last reported them.
class TickBoard {
 public:
  void set(const std::string& label, std::uint32_t ticks) {
    std::lock_guard lock(mutex_);
    ticks_[label] = ticks;
  }
  std::uint32_t get(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto found = ticks_.find(label);
    return found == ticks_.end() ? 0 : found->second;
  }
  // Waits until the page of that label reports more than `ticks`.
  bool wait_past(const std::string& label, std::uint32_t ticks, std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (get(label) <= ticks) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::uint32_t> ticks_;
};

TEST_F(HostFaultTest, WebViewsClosedWhileEventsAreDeliveredLeaveTheOthersHearing) {
  MemoryReport memory("web views closed while events are delivered");
  TickBoard board;
  std::atomic<int> ready{0};
  // "closing" closes its own web view (window.close()) at its 1500th tick;
  // "destroyed" is destroyed by the host; "main" stays to the end.
  build({{"main", "bridge://localhost/index.html"},
         {"closing", "bridge://localhost/index.html?close-after-ticks=1500"},
         {"destroyed", "bridge://localhost/index.html"}},
        [&](bridge::Invoke& invoke) {
          const commands::CommandArguments arguments(invoke.request.command, invoke.request);
          if (invoke.request.command == "soak_ready") {
            auto handler = arguments.u32("handler");
            if (!handler) return invoke.responder.reject(handler.error().message), true;
            auto listened =
                host_->events().listen(invoke.webview, "soak://tick", bridge::EventAddress::any(), *handler);
            invoke.responder.resolve_json(listened ? "null" : json::quote(listened.error().message));
            ++ready;
            return true;
          }
          if (invoke.request.command == "soak_ticks") {
            if (auto ticks = arguments.u32("ticks")) board.set(invoke.webview.webview_label, *ticks);
            invoke.responder.resolve_json("null");
            return true;
          }
          return false;
        });
  ASSERT_TRUE(host_);

  // Emits from a thread of its own, through the loop as the host requires,
  // from the moment the pages listen until after the host has ended: a few
  // at a time, each batch once the loop has taken the one before, so that
  // the engine keeps up.
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> emitted{0};
  std::atomic<std::uint64_t> handled{0};
  std::atomic<std::uint64_t> failed{0};
  std::thread emitter([&] {
    while (ready < 3 && !stop) std::this_thread::sleep_for(5ms);
    while (!stop) {
      const std::uint64_t batch = emitted;
      for (int i = 0; i < 3; ++i) {
        platform_->post([&, n = emitted++] {
          if (!host_->events().emit("soak://tick", json::Value(static_cast<std::int64_t>(n)))) ++failed;
          ++handled;
        });
      }
      while (handled < batch + 3 && !stop) std::this_thread::sleep_for(100us);
      std::this_thread::sleep_for(1ms);
    }
  });

  std::string outcome;
  std::thread driver([&] {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (ready < 3 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    if (ready < 3) {
      outcome = "the pages did not get ready";
      return platform_->exit(2);
    }
    if (!board.wait_past("closing", 100, 20s) || !board.wait_past("destroyed", 100, 20s)) {
      outcome += "the pages heard nothing; ";
    }
    // It closes itself mid-stream and stops reporting; the others hear on.
    for (std::uint32_t last = 0; board.get("closing") != last;) {
      last = board.get("closing");
      std::this_thread::sleep_for(300ms);
    }
    const auto main_ticks = board.get("main");
    if (!board.wait_past("main", main_ticks + 20, 10s)) outcome += "main stopped hearing after the close; ";
    platform_->post([&] { platform_->destroy_window("destroyed"); });
    const auto after_destroy = board.get("main");
    if (!board.wait_past("main", after_destroy + 20, 10s)) outcome += "main stopped hearing after the destroy; ";
    // The window whose web view closed stays, empty, until it is destroyed;
    // then the last window goes while events are still being posted.
    platform_->post([&] {
      platform_->destroy_window("closing");
      platform_->destroy_window("main");
    });
  });

  const auto status = host_->run();
  driver.join();
  // A little more emitting into a loop that has ended.
  std::this_thread::sleep_for(50ms);
  stop = true;
  emitter.join();

  EXPECT_EQ(outcome, "");
  ASSERT_TRUE(status.ok()) << status.error().message;
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(host_->events().records().size(), 0u) << "records of closed web views remain";
  EXPECT_EQ(failed, 0u) << "an emission stopped at a web view that was gone";
  char figures[200];
  std::snprintf(figures, sizeof figures,
                "%llu emissions posted, %llu handled, %llu failed; ticks heard: main %u, closing %u, destroyed %u",
                static_cast<unsigned long long>(emitted.load()), static_cast<unsigned long long>(handled.load()),
                static_cast<unsigned long long>(failed.load()),
                board.get("main"), board.get("closing"), board.get("destroyed"));
  host_.reset();
  platform_.reset();
  memory.report(figures);
}

}  // namespace
}  // namespace corvanel::e2e
