// The engine's browser process killed under the real host, in the real
// engine: the host makes the web view again on a new engine with its first
// set-up and the page it showed, in the same window; the dead document's
// calls and listeners go with it; after three attempts in a minute the
// stopped page offers to try again. Each test runs the host on an engine of
// its own (the build's backend: the engine layer, or the Win32 layer and its
// runtime), with a page script that reports every document of the local
// origin to the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "backend.h"
#include "builtin_context.h"
#include "commands/app_command_handler.h"
#include "commands/arguments.h"
#include "engine_fixture.h"
#include "host.h"
#include "host_builder.h"

namespace corvanel::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view greeting = "Hello, World! You've been greeted from Native!";

// Every top document of the local origin holds a call open, listens for
// "probe://tick", greets, and reports each step with a name of its own.
constexpr std::string_view probe_script = R"JS(
  if (location.origin === 'http://bridge.localhost' && window.top === window) {
    window.addEventListener('DOMContentLoaded', () => {
      const bridge = window.__BRIDGE_INTERNALS__;
      const doc = Math.random().toString(36).slice(2);
      const report = (what, extra) =>
        bridge.invoke('probe_report', Object.assign({ what, doc, path: location.pathname }, extra));
      bridge.invoke('probe_hold', {}).then(() => report('late'), () => report('late'));
      const handler = bridge.transformCallback(() => report('heard'));
      bridge.invoke('probe_listen', { handler })
        .then(() => bridge.invoke('greet', { name: 'World' }))
        .then((greeting) => {
          const message = document.getElementById('message');
          report('greeted', { greeting, message: message ? message.textContent : '' });
        });
    });
  })JS";

class ProbePlugin : public Plugin {
 public:
  std::string_view name() const override { return "probe"; }
  std::optional<std::string> page_script() const override { return std::string(probe_script); }
  bool handle(bridge::Invoke&) override { return false; }
};

struct Report {
  std::string what, doc, path, greeting, message;
  long engine = -1;  // the browser process that served the document
};

// What the pages reported, and the calls they hold, safely across threads.
class ReportBoard {
 public:
  void add(Report report) {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
    changed_.notify_all();
  }
  std::vector<Report> all() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return reports_.size();
  }
  // The first report from index `from` on that matches.
  std::optional<Report> wait_for(std::size_t from, const std::function<bool(const Report&)>& match,
                                 std::chrono::milliseconds timeout = 30s) const {
    std::unique_lock lock(mutex_);
    std::optional<Report> found;
    changed_.wait_for(lock, timeout, [&] {
      for (std::size_t i = from; i < reports_.size() && !found; ++i) {
        if (match(reports_[i])) found = reports_[i];
      }
      return found.has_value();
    });
    return found;
  }
  std::size_t count(std::size_t from, const std::function<bool(const Report&)>& match) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        reports_.begin() + static_cast<std::ptrdiff_t>(std::min(from, reports_.size())), reports_.end(), match));
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Report> reports_;
};

class BrowserRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto folder = make_scratch_folder("corvanel-recovery");
    ASSERT_TRUE(folder.ok()) << folder.error().message;
    scratch_ = *folder;
    data_home_ = std::make_unique<backend::DataHomeRedirect>(scratch_);
    account_ = backend::start_account();
    build();
  }
  void TearDown() override {
    host_.reset();
    platform_.reset();
    // Every web view the host made again, and each it let go of dead, is
    // the runtime's to account for.
    if (const std::string left = backend::account_report(account_); !left.empty()) {
      ADD_FAILURE() << "the web-view runtime's account after the test:\n" << left;
    }
    data_home_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }

  // The times every test of the suite measured, from a kill to the page it
  // showed greeting again: their median is the figure docs/recovery.md
  // gives.
  static void TearDownTestSuite() {
    auto times = recovery_times();
    recovery_times().clear();
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    std::printf("[recovery] from the browser process killed to the page greeting again: median of %zu, %lld ms\n",
                times.size(), static_cast<long long>(times[times.size() / 2].count()));
  }
  static std::vector<std::chrono::milliseconds>& recovery_times() {
    static std::vector<std::chrono::milliseconds> times;
    return times;
  }

  // The host with the welcome page in its main window, the probe's commands
  // and the application's own. The platform is made here, on the test's
  // thread, which then runs the host.
  void build() {
    auto platform = backend::make_platform({}, {});
    ASSERT_TRUE(platform.ok()) << platform.error().message;
    platform_ = std::move(*platform);
    auto builder = HostBuilder::create([] { return Result<std::string>(std::string("recovery-key-01234567")); });
    ASSERT_TRUE(builder.ok());
    builder->register_plugin(std::make_unique<ProbePlugin>());
    builder->set_command_handler([this](bridge::Invoke& invoke) { return handle(invoke); });
    auto context = build_builtin_context();
    ASSERT_TRUE(context.ok()) << context.error().message;
    context->config.windows.resize(1);
    context->config.windows[0].url = WindowUrl{WindowUrl::Kind::custom, "bridge://localhost/index.html"};
    host_ = std::make_unique<Host>(std::move(*builder), std::move(*context), *platform_);
  }

  // Loop thread.
  bool handle(bridge::Invoke& invoke) {
    const std::string& command = invoke.request.command;
    const commands::CommandArguments arguments(command, invoke.request);
    if (command == "probe_hold") {
      std::lock_guard lock(held_mutex_);
      held_.push_back(invoke.responder);
      return true;
    }
    if (command == "probe_listen") {
      auto handler = arguments.u32("handler");
      if (!handler) return invoke.responder.reject(handler.error().message), true;
      auto listened = host_->events().listen(invoke.webview, "probe://tick", bridge::EventAddress::any(), *handler);
      if (!listened) return invoke.responder.reject(listened.error().message), true;
      invoke.responder.resolve_json("null");
      return true;
    }
    if (command == "probe_report") {
      Report report;
      const auto text = [&](std::string_view key) {
        auto value = arguments.string(key);
        return value ? std::string(*value) : std::string();
      };
      report = {text("what"),    text("doc"),
                text("path"),    text("greeting"),
                text("message"), backend::browser_process_id(*platform_, invoke.webview.webview_label)};
      invoke.responder.resolve_json("null");
      board_.add(std::move(report));
      return true;
    }
    return commands::AppCommandHandler{}(invoke);
  }

  // Runs the host until the scenario, on a thread of its own, has run; then
  // the window is closed and the run must end with 0.
  void run(const std::function<void()>& scenario) {
    std::thread driver([&] {
      scenario();
      platform_->post([this] { platform_->destroy_window("main"); });
    });
    const auto status = host_->run();
    driver.join();
    ASSERT_TRUE(status.ok()) << status.error().message;
    EXPECT_EQ(*status, 0);
  }

  // Kills the browser process that served `served` and waits for a new
  // document on another one to greet, at the same path unless one is given;
  // returns its report, printing the time it took.
  std::optional<Report> kill_and_wait(const Report& served, std::string path = {}) {
    const bool same_page = path.empty();
    if (same_page) path = served.path;
    const std::size_t from = board_.size();
    const auto killed_at = std::chrono::steady_clock::now();
    const auto killed = backend::kill_browser(served.engine);
    EXPECT_TRUE(killed.ok()) << killed.error().message;
    auto back = board_.wait_for(from, [&](const Report& report) {
      return report.what == "greeted" && report.engine != served.engine && report.path == path;
    });
    if (!back) return back;
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed_at);
    std::printf("[recovery] from the browser process killed to %s greeting again: %lld ms\n", path.c_str(),
                static_cast<long long>(took.count()));
    if (same_page) recovery_times().push_back(took);
    if (const auto left = backend::browser_processes_left(served.engine)) {
      EXPECT_EQ(*left, 0) << "processes of the killed engine were left behind";
    }
    EXPECT_EQ(native_window(), first_window_) << "the web view came back in another window";
    return back;
  }

  // The main window's own system window, read on the loop thread.
  std::optional<std::uintptr_t> native_window() {
    std::promise<std::optional<std::uintptr_t>> read;
    auto window = read.get_future();
    platform_->post([&] { read.set_value(backend::native_window(*platform_, "main")); });
    return window.get();
  }

  std::optional<Report> first_greeting() {
    auto first = board_.wait_for(
        0, [](const Report& report) { return report.what == "greeted"; }, 60s);
    first_window_ = native_window();
    if (first_window_) {
      EXPECT_NE(*first_window_, 0u) << "the main window has no system window";
    }
    return first;
  }

  // Answers the held call at that index (in the order the pages made them).
  void answer_held(std::size_t index) {
    std::lock_guard lock(held_mutex_);
    ASSERT_LT(index, held_.size());
    held_[index].resolve_json("null");
  }

  std::filesystem::path scratch_;
  std::unique_ptr<backend::DataHomeRedirect> data_home_;
  std::uint64_t account_ = 0;
  std::unique_ptr<window::Platform> platform_;
  std::unique_ptr<Host> host_;
  ReportBoard board_;
  std::optional<std::uintptr_t> first_window_;
  std::mutex held_mutex_;
  std::vector<bridge::InvokeResponder> held_;
};

TEST_F(BrowserRecoveryTest, ThePageComesBackOnANewEngineAndTheDeadDocumentsCallsAndListenersGoWithIt) {
  run([&] {
    const auto first = first_greeting();
    ASSERT_TRUE(first) << "the page did not greet";
    EXPECT_EQ(first->greeting, greeting);
    ASSERT_GT(first->engine, 0);

    testing::internal::CaptureStderr();
    const auto second = kill_and_wait(*first);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(second) << "the page did not come back";
    EXPECT_EQ(second->greeting, greeting);
    EXPECT_NE(second->doc, first->doc);
    EXPECT_NE(errors.find(backend::browser_killed_report), std::string::npos) << errors;

    // The dead document's call, answered late, reaches no document: not
    // the one that came back, and not twice.
    const std::size_t before = board_.size();
    answer_held(0);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(board_.count(before, [](const Report& report) { return report.what == "late"; }), 0u);
    answer_held(1);
    const auto late = board_.wait_for(before, [](const Report& report) { return report.what == "late"; });
    ASSERT_TRUE(late) << "the new document's own call was not answered";
    EXPECT_EQ(late->doc, second->doc);

    // Only the new document's listener is left to hear.
    std::size_t listeners = 0;
    platform_->post([&] {
      listeners = host_->events().records().size();
      (void)host_->events().emit("probe://tick");
    });
    const auto heard = board_.wait_for(before, [](const Report& report) { return report.what == "heard"; });
    ASSERT_TRUE(heard) << "the new document heard nothing";
    EXPECT_EQ(heard->doc, second->doc);
    EXPECT_EQ(listeners, 1u);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(board_.count(before, [](const Report& report) { return report.what == "heard"; }), 1u);
    EXPECT_EQ(board_.count(before, [](const Report& report) { return report.what == "late"; }), 1u);

    // Once more, for the time it takes.
    ASSERT_TRUE(kill_and_wait(*second)) << "the page did not come back a second time";
  });
}

TEST_F(BrowserRecoveryTest, AfterThreeAttemptsInAMinuteTheStoppedPageOffersToTryAgain) {
  run([&] {
    auto shown = first_greeting();
    ASSERT_TRUE(shown) << "the page did not greet";
    for (int attempt = 1; attempt <= 3; ++attempt) {
      SCOPED_TRACE(attempt);
      shown = kill_and_wait(*shown);
      ASSERT_TRUE(shown) << "the page did not come back";
    }
    // The fourth time in a minute: the stopped page, for the page that was
    // shown, which it names.
    const auto stopped = kill_and_wait(*shown, "/stopped.html");
    ASSERT_TRUE(stopped) << "the stopped page did not appear";
    EXPECT_EQ(stopped->message, "bridge.localhost stopped working.");

    // Trying again loads the page on the engine that shows the stopped page.
    const std::size_t before = board_.size();
    host_->evaluate_in_webview("main", "document.getElementById('retry').click()");
    const auto again = board_.wait_for(
        before, [&](const Report& report) { return report.what == "greeted" && report.path == shown->path; });
    ASSERT_TRUE(again) << "trying again did not bring the page back";
    EXPECT_EQ(again->engine, stopped->engine);
    EXPECT_EQ(again->greeting, greeting);
  });
}

}  // namespace
}  // namespace corvanel::e2e
