// The event wiring of the host, through the recording platform: the
// `event` group, window events, the close-request rule and page loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "bridge/events/builtin_events.h"
#include "bridge/events/event_scripts.h"
#include "host.h"
#include "startup.h"
#include "window/fake/recording_platform.h"

namespace corvanel {
namespace {

// Both windows live on one recording platform. A test queues steps that register listeners and
// raise events while the loop runs, then compares the scripts and operations the platform recorded
// once run_with returns.
class HostEventsTest : public ::testing::Test {
 protected:
  HostEventsTest() {
    auto context = std::move(*build_builtin_context());
    context.config.windows.clear();
    for (const char* label : {"main", "other"}) {
      WindowConfig config;
      config.label = label;
      context.config.windows.push_back(config);
    }
    // The host is built last because it takes over the finished context. It is also given
    // platform_, which the tests go on using to raise events and read records.
    host_.emplace(std::move(*HostBuilder::create([] { return Result<std::string>(std::string(20, 'k')); })),
                  std::move(context), platform_);
  }

  // Runs the loop with the given steps queued after start-up.
  int run_with(std::vector<std::function<void()>> steps) {
    // Steps are posted before run() and take effect in list order, so a later step can rely on
    // listeners registered by an earlier one.
    for (auto& step : steps) platform_.post(std::move(step));
    auto status = host_->run();
    EXPECT_TRUE(status.ok());
    // A failed run gives -1, which keeps it apart from a normal exit status of 0.
    return status.ok() ? *status : -1;
  }

  // A call of "plugin:event|<command>" from a web view; the answer's JSON.
  std::string call(const std::string& webview, const std::string& command, const std::string& args) {
    // This text survives if the responder is not called before handle() returns.
    std::string answer = "unanswered";
    bridge::Invoke invoke;
    invoke.request.command = command;
    // The parse result is dereferenced unchecked, so args must be valid JSON.
    invoke.request.body = *json::parse(args);
    invoke.webview = {webview, webview};
    // The lambda holds a reference to the local answer, so it must be called before this method
    // returns.
    invoke.responder = bridge::InvokeResponder([&](bridge::InvokeResponse response) {
      answer = response.success ? std::get<bridge::JsonText>(response.body).text : "error";
    });
    // The group is called directly instead of through a web message, so no invoke key has to be
    // supplied.
    Plugin* plugin = host_->find_plugin("event");
    EXPECT_NE(plugin, nullptr);
    if (plugin) {
      EXPECT_TRUE(plugin->handle(invoke));
    }
    return answer;
  }

  // Registers through the same command a page would use and returns the listener id. The target is
  // spliced in as raw JSON and the event name is not escaped, so both must already be fit for a
  // JSON text.
  std::uint32_t listen(const std::string& webview, std::string_view event, const std::string& target) {
    const std::string id = call(webview, "listen",
                                "{\"event\":\"" + std::string(event) + "\",\"target\":" + target + ",\"handler\":1}");
    // A refused or missing answer is "error" or "unanswered", for which stoul throws, so a failed
    // registration cannot pass as an id.
    return static_cast<std::uint32_t>(std::stoul(id));
  }

  bool destroyed(const std::string& label) const {
    const auto ops = platform_.operations();
    return std::find(ops.begin(), ops.end(), "destroy_window " + label) != ops.end();
  }

  // Declared before host_ so that it is destroyed after it: the host never outlives the platform
  // it was given.
  window::RecordingPlatform platform_;
  std::optional<Host> host_;
};

// A listener targeted at the window itself holds back the close: request_close returns false and
// no destroy_window is recorded.
TEST_F(HostEventsTest, AWindowListenerKeepsTheWindowOpenAndHearsTheRequest) {
  std::uint32_t id = 0;
  // Starts as true so that the test fails if the closing step never runs.
  bool closed = true;
  run_with({
      [&] { id = listen("main", bridge::builtin_event::close_requested, R"({"kind":"Window","label":"main"})"); },
      [&] { closed = platform_.request_close("main"); },
  });
  EXPECT_FALSE(closed);
  EXPECT_FALSE(destroyed("main"));
  EXPECT_EQ(platform_.scripts_for("main").back(),
            bridge::emit_script(bridge::builtin_event::close_requested, "null", std::vector<std::uint32_t>{id}));
}

// A target of kind Any still receives the request, but it does not hold the window open as a
// listener on the window does.
TEST_F(HostEventsTest, AnAnyListenerHearsTheRequestButTheWindowClosesAndDestroyedFollows) {
  std::uint32_t id = 0;
  std::uint32_t watcher = 0;
  std::vector<std::string> host_heard;
  run_with({
      [&] {
        id = listen("main", bridge::builtin_event::close_requested, R"({"kind":"Any"})");
        // This listener sits in "other" because the web view of "main" goes away with its window
        // and could not be told.
        watcher = listen("other", bridge::builtin_event::destroyed, R"({"kind":"Any"})");
        // Addressed to the window "main", so the later closing of "other" adds nothing to
        // host_heard.
        host_->events().listen_host(std::string(bridge::builtin_event::destroyed), bridge::EventAddress::window("main"),
                                    [&](const bridge::HostEvent& e) { host_heard.emplace_back(e.event); });
      },
      [&] { EXPECT_TRUE(platform_.request_close("main")); },
      [&] { platform_.request_close("other"); },  // ends the loop
  });
  EXPECT_TRUE(destroyed("main"));
  const auto main_scripts = platform_.scripts_for("main");
  EXPECT_EQ(main_scripts.back(),
            bridge::emit_script(bridge::builtin_event::close_requested, "null", std::vector<std::uint32_t>{id}));
  // Searched rather than read from the back, since "other" is closed afterwards and may have been
  // sent more scripts by then.
  const auto other_scripts = platform_.scripts_for("other");
  EXPECT_NE(std::find(other_scripts.begin(), other_scripts.end(),
                      bridge::emit_script(bridge::builtin_event::destroyed, "null", std::vector<std::uint32_t>{watcher})),
            other_scripts.end());
  EXPECT_EQ(host_heard, (std::vector<std::string>{"bridge://destroyed"}));
}

TEST_F(HostEventsTest, CreationEventsAndPageLoadsReachTheRouter) {
  std::vector<std::string> heard;
  // Host listeners come before the loop, so they hear the windows being made.
  host_->events().listen_host(std::string(bridge::builtin_event::window_created), bridge::EventAddress::any(),
                              [&](const bridge::HostEvent& e) { heard.emplace_back(e.payload_json); });
  // Both listeners append to one list. A window and its web view share a label, so the expected
  // result is a pair of equal payloads for "main" followed by a pair for "other".
  host_->events().listen_host(std::string(bridge::builtin_event::webview_created), bridge::EventAddress::any(),
                              [&](const bridge::HostEvent& e) { heard.emplace_back(e.payload_json); });
  run_with({
      [&] {
        listen("main", "app://x", R"({"kind":"Any"})");
        // The engine reports a new document: the old one's listeners are gone.
        platform_.webview_options("main")->page_load_hook(window::PageLoad::started, "http://bridge.localhost/");
        // The started hook has dropped the listener registered just above, so the count falls from
        // 1 to 0.
        EXPECT_EQ(host_->events().records().size(), 0u);
        listen("main", "app://x", R"({"kind":"Any"})");
        platform_.webview_options("main")->page_load_hook(window::PageLoad::finished, "http://bridge.localhost/");
        // The finished hook belongs to the same document, so the listener added after started must
        // survive it.
        EXPECT_EQ(host_->events().records().size(), 1u);
      },
  });
  EXPECT_EQ(heard, (std::vector<std::string>{R"({"label":"main"})", R"({"label":"main"})", R"({"label":"other"})",
                                             R"({"label":"other"})"}));
}

// Traces the switch through a full cycle: the first listener turns polling on for both windows,
// removing it turns both off, and a host listener turns both on again.
TEST_F(HostEventsTest, WindowsArePolledForBoundsOnlyWhileSomeoneListens) {
  run_with({
      [&] {
        const auto id = listen("main", bridge::builtin_event::resize, R"({"kind":"Any"})");
        ASSERT_TRUE(host_->events().unlisten("main", bridge::builtin_event::resize, id).ok());
        // Move counts as well as resize, and so does a host listener. It is not removed, so no
        // further "off" follows in the log.
        host_->events().listen_host(std::string(bridge::builtin_event::move), bridge::EventAddress::any(),
                                    [](const bridge::HostEvent&) {});
        WindowConfig third;
        third.label = "third";
        // Made while the move listener exists, so the new window must get its own "on" without
        // another listener being added.
        ASSERT_TRUE(host_->create_window(third).ok());
      },
  });
  std::vector<std::string> polling;
  // Other operations, such as window creation, are filtered out; the order of the remaining ones
  // is kept.
  for (const auto& op : platform_.operations())
    if (op.starts_with("set_bounds_events_wanted")) polling.push_back(op);
  EXPECT_EQ(polling, (std::vector<std::string>{
                         "set_bounds_events_wanted main on", "set_bounds_events_wanted other on",
                         "set_bounds_events_wanted main off", "set_bounds_events_wanted other off",
                         "set_bounds_events_wanted main on", "set_bounds_events_wanted other on",
                         "set_bounds_events_wanted third on"}));
}

}  // namespace
}  // namespace corvanel
