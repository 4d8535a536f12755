// Faults around the whole host in the real engine: web views closed while
// events are being delivered to them. The test runs the real Host on an
// engine of its own (the shared one of the other tests stays untouched) and
// prints the process's memory before and after. The engine killed while a
// call is pending: engine_killed_test.cpp.
//
// The ordinary end (the engine closing by itself gives status 0) and a failed
// start (101 with "Failed to setup app: ...") are covered by
// tests/exe/exit_statuses_test.sh and engine_start_test.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "commands/arguments.h"
#include "host_fault_fixture.h"
#include "process_memory.h"

namespace corvanel::e2e {
namespace {

using namespace std::chrono_literals;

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
