/*
 * Checks the event router from registration to delivery. Pages and host code register listeners
 * with an address; an emission picks the records that match and runs one script per web view with
 * the ids chosen, while host listeners are called directly. Window events come in through the
 * platform's handlers, and a recording platform keeps the scripts and operations for comparison.
 * Listener ids come from one counter shared by all routers, so tests compare with returned ids and
 * not with fixed numbers.
 */
#include "bridge/events/event_router.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/events/builtin_events.h"
#include "bridge/events/event_name.h"
#include "bridge/events/event_scripts.h"
#include "bridge/events/listener_id.h"
#include "bridge/events/window_events.h"
#include "window/fake/recording_platform.h"

namespace corvanel::bridge {
namespace {

using window::WindowEvent;

// A host of windows whose web views share their window's label, on the
// recording platform, with the router fed the way the host feeds it.
class EventRouterTest : public ::testing::Test {
 protected:
  // Both handlers go through the router, so closing a window or raising an event on the platform
  // has the same effect on the records as in a running host.
  EventRouterTest() {
    window::WindowEventHandlers handlers;
    handlers.on_event = [this](const WindowEvent& event) { emit_window_event(router_, event); };
    // The router's answer decides whether a requested close goes ahead.
    handlers.on_close_requested = [this](const std::string& label) { return router_.on_close_requested(label); };
    platform_.set_window_event_handlers(std::move(handlers));
  }

  // An ASSERT that fails here leaves only this helper; the calling test goes on.
  void open(const std::string& label) {
    WindowConfig config;
    config.label = label;
    ASSERT_TRUE(platform_.create_window(config, {}).ok());
    window::WebViewOptions options;
    options.label = label;
    ASSERT_TRUE(platform_.create_webview(label, std::move(options)).ok());
  }

  // Registers as the page in the window and web view of this label. A failure is reported but does
  // not end the test, and 0 is returned in place of an id.
  std::uint32_t listen(const std::string& label, std::string event, EventAddress target, std::uint32_t handler = 7) {
    auto id = router_.listen({label, label}, std::move(event), std::move(target), handler);
    EXPECT_TRUE(id.ok()) << id.error().message;
    return id.ok() ? *id : 0;
  }

  std::vector<std::string> scripts(const std::string& label) { return platform_.scripts_for(label); }
  // Gives an empty string when no script has run, so a comparison fails cleanly where back() on an
  // empty list would be undefined.
  std::string last_script(const std::string& label) {
    auto all = scripts(label);
    return all.empty() ? std::string() : all.back();
  }

  static std::string emitted(std::string_view event, std::string_view payload, std::vector<std::uint32_t> ids) {
    return emit_script(event, payload, ids);
  }

  // Declared before the router, whose callback runs scripts on it.
  window::RecordingPlatform platform_;
  EventRouter router_{[this](const std::string& label, const std::string& script) {
    return platform_.evaluate_script(label, script);
  }};
};

TEST_F(EventRouterTest, EmitScriptIsWordedExactly) {
  // The event name goes between single quotes as it is, which works because the name rule admits
  // neither quotes nor backslashes. The payload is JSON text placed directly as an expression.
  EXPECT_EQ(emit_script("app://x", R"({"a":"b"})", std::vector<std::uint32_t>{3, 4}),
            "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
            "fn && fn({event: 'app://x', payload: {\"a\":\"b\"}}, [3,4]) })()");
  // An empty name and an empty id list still give a complete script.
  EXPECT_EQ(emit_script("", "null", {}),
            "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
            "fn && fn({event: '', payload: null}, []) })()");
}

TEST_F(EventRouterTest, ListenRunsTheScriptThenNotesTheRecord) {
  open("main");
  // The largest u32 as the handler shows that it is not printed as a signed number, and the quote
  // in the label has to be escaped.
  const auto first = listen("main", "app://x", EventAddress::webview_window("ma\"in"), 4294967295u);
  const auto second = listen("main", "app://x", EventAddress::any(), 4294967295u);
  // The same event and handler a second time give a new listener with the next id, not the old one
  // again.
  EXPECT_EQ(second, first + 1);
  ASSERT_EQ(scripts("main").size(), 2u);
  const std::string script = scripts("main")[0];
  EXPECT_EQ(script, listen_script("app://x", first, EventAddress::webview_window("ma\"in"), 4294967295u));
  // The label reaches the page only as JSON; the handler is the callback slot.
  EXPECT_NE(script.find(R"({"kind":"WebviewWindow","label":"ma\"in"})"), std::string::npos);
  EXPECT_NE(script.find(R"(window["_4294967295"])"), std::string::npos);
  EXPECT_NE(script.find("'" + std::to_string(first) + "', { value: listener, configurable: true }"),
            std::string::npos);
  EXPECT_EQ(router_.records().size(), 2u);

  // A web view that is gone: the call fails and nothing is noted.
  auto gone = router_.listen({"gone", "gone"}, "app://x", EventAddress::any(), 1);
  // The script is run before the record is made, so when it cannot run there is nothing to undo.
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().message, "web view gone is gone");
  EXPECT_EQ(router_.records().size(), 2u);
}

TEST_F(EventRouterTest, UnlistenRemovesOneRecordAndToleratesUnknownIds) {
  open("main");
  const auto keep = listen("main", "e", EventAddress::any());
  const auto drop = listen("main", "e", EventAddress::any());
  ASSERT_TRUE(router_.unlisten("main", "e", drop).ok());
  EXPECT_EQ(last_script("main"), unlisten_script("e", drop));
  ASSERT_TRUE(router_.unlisten("main", "e", 999999).ok());
  // The id exists, but under another event name. Both must agree for a record to go, so "keep"
  // stays.
  ASSERT_TRUE(router_.unlisten("main", "other", keep).ok());
  EXPECT_EQ(router_.records().size(), 1u);

  ASSERT_TRUE(router_.emit("e").ok());
  EXPECT_EQ(last_script("main"), emitted("e", "null", {keep}));

  // With no page to run the script in, the call fails and the record of "main" with that id is
  // untouched.
  EXPECT_FALSE(router_.unlisten("gone", "e", keep).ok());
  EXPECT_EQ(router_.records().size(), 1u);
}

TEST_F(EventRouterTest, FiltersPickIdsPerWebView) {
  open("main");
  open("side");
  // One listener of each kind, all in the same page, so that each emission below shows exactly
  // which kinds it reaches.
  const auto any = listen("main", "e", EventAddress::any());
  const auto window_main = listen("main", "e", EventAddress::window("main"));
  const auto webview_main = listen("main", "e", EventAddress::webview("main"));
  const auto app = listen("main", "e", EventAddress::app());
  const auto any_label_main = listen("main", "e", EventAddress::any_label("main"));
  const auto ww_main = listen("main", "e", EventAddress::webview_window("main"));
  const auto side_window = listen("side", "e", EventAddress::window("side"));
  // Listens for another name, so its id must not turn up in any of the lists.
  listen("side", "unrelated", EventAddress::any());

  struct Case {
    const char* what;
    std::function<Result<void>()> emit;
    std::vector<std::uint32_t> main_ids;
    std::vector<std::uint32_t> side_ids;
  };
  // The window rule is not the same as an emission to a Window address: it reaches "Any" and, with
  // an equal label, Window and WebviewWindow listeners, but not AnyLabel, App or Webview ones.
  // "Any" listeners hear even an emission to a Webview label that no window has.
  const Case cases[] = {
      {"everything", [&] { return router_.emit("e", 1); },
       {any, window_main, webview_main, app, any_label_main, ww_main}, {side_window}},
      {"to Any", [&] { return router_.emit_to(EventAddress::any(), "e", 1); },
       {any, window_main, webview_main, app, any_label_main, ww_main}, {side_window}},
      {"to App", [&] { return router_.emit_to(EventAddress::app(), "e", 1); }, {any, app}, {}},
      {"to AnyLabel main", [&] { return router_.emit_to(EventAddress::any_label("main"), "e", 1); },
       {any, window_main, webview_main, any_label_main, ww_main}, {}},
      {"to Webview main", [&] { return router_.emit_to(EventAddress::webview("main"), "e", 1); },
       {any, webview_main, any_label_main}, {}},
      {"to Webview other", [&] { return router_.emit_to(EventAddress::webview("other"), "e", 1); }, {any}, {}},
      {"window rule main", [&] { return router_.emit_to_window("main", "e", 1); }, {any, window_main, ww_main}, {}},
      {"window rule side", [&] { return router_.emit_to_window("side", "e", 1); }, {any}, {side_window}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Scripts pile up over the whole test, those of the listen calls included, so each case counts
    // from where it started.
    const auto before_main = scripts("main").size();
    const auto before_side = scripts("side").size();
    ASSERT_TRUE(c.emit().ok());
    // Each web view with a record of the name gets the script, even with no id.
    ASSERT_EQ(scripts("main").size(), before_main + 1);
    ASSERT_EQ(scripts("side").size(), before_side + 1);
    // The payload 1 appears as the bare JSON number in the script.
    EXPECT_EQ(last_script("main"), emitted("e", "1", c.main_ids));
    EXPECT_EQ(last_script("side"), emitted("e", "1", c.side_ids));
  }

  // A name nobody listens for runs no script at all.
  const auto before = scripts("main").size();
  ASSERT_TRUE(router_.emit("nobody").ok());
  EXPECT_EQ(scripts("main").size(), before);
}

TEST_F(EventRouterTest, BadNamesAreRefusedBeforeAnyScript) {
  open("main");
  listen("main", "e", EventAddress::any());
  // There is a listener and its page is open, so only the check of the name can keep a script from
  // running.
  const auto before = scripts("main").size();
  for (const char* name : {"a b", "a.b", "a'b", "a\\b"}) {
    auto result = router_.emit(name);
    ASSERT_FALSE(result.ok());
    // The host side gets the error with the name quoted, the same for each way the name is bad.
    EXPECT_EQ(result.error().message, invalid_event_name_error(name).message);
    EXPECT_FALSE(router_.emit_to(EventAddress::any(), name).ok());
    EXPECT_FALSE(router_.emit_to_window("main", name).ok());
  }
  EXPECT_EQ(scripts("main").size(), before);
}

TEST_F(EventRouterTest, EmissionStopsAtAWebViewThatIsGone) {
  open("a");
  open("b");
  listen("a", "e", EventAddress::any());
  listen("b", "e", EventAddress::any());
  // "a" goes without the router hearing of it.
  platform_.set_window_event_handlers({});
  // The router's record for "a" stays, because the handlers that would have told it were just
  // taken away.
  platform_.destroy_window("a");
  // The emission still tries "a" first, and the failure of its script ends the loop and is handed
  // back to the caller.
  auto result = router_.emit("e", "x");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "web view a is gone");
  // Web views are visited in label order, so "b" was never served.
  EXPECT_EQ(scripts("b").size(), 1u);
}

TEST_F(EventRouterTest, HostListenersShareTheIdCounterAndTheFilters) {
  open("main");
  std::vector<std::string> seen;
  // Declared ahead of the call because the handler needs its own id, which is known only once
  // listen_host has returned; the reference lets it read the value later.
  std::uint32_t self = 0;
  const auto host_any = router_.listen_host("e", EventAddress::any(), [&](const HostEvent& event) {
    seen.push_back("any " + std::to_string(event.id) + " " + std::string(event.payload_json));
  });
  // Removing the listener from inside its own call must neither deadlock nor upset the emission
  // that is still under way.
  self = router_.listen_host("e", EventAddress::window("main"), [&](const HostEvent& event) {
    seen.push_back("window " + std::string(event.event));
    router_.unlisten_host(self);  // a handler may unlisten itself
  });
  const auto page = listen("main", "e", EventAddress::any());
  EXPECT_EQ(self, host_any + 1);
  EXPECT_EQ(page, self + 1);
  // Takes an id straight from the counter, which shows that host and page listeners draw from the
  // same one.
  EXPECT_EQ(next_listener_id(), page + 1);

  // Addressed to a Webview, so the host listener for the Window does not hear it and only the
  // "any" line is added.
  ASSERT_TRUE(router_.emit_to(EventAddress::webview("main"), "e", json::Object{{"k", 1}}).ok());
  ASSERT_TRUE(router_.emit_to_window("main", "e").ok());
  ASSERT_TRUE(router_.emit_to_window("main", "e").ok());
  // The second emission reaches both in the order they were registered; the third finds only the
  // first listener, since the other removed itself.
  EXPECT_EQ(seen, (std::vector<std::string>{"any " + std::to_string(host_any) + " {\"k\":1}",
                                            "any " + std::to_string(host_any) + " null", "window e",
                                            "any " + std::to_string(host_any) + " null"}));
}

TEST_F(EventRouterTest, ListenerInTheWindowKeepsItOpenAndStillHearsTheRequest) {
  open("main");
  // A Window address with the window's own label is what holds the close back.
  const auto id = listen("main", std::string(builtin_event::close_requested), EventAddress::window("main"));
  // False means that the window stays open, so the page can ask the user first and close it later.
  EXPECT_FALSE(platform_.request_close("main"));
  EXPECT_EQ(last_script("main"), emitted(builtin_event::close_requested, "null", {id}));
  // Looks through all operations, since the window must not have been destroyed at any point.
  for (const auto& op : platform_.operations()) EXPECT_NE(op, "destroy_window main");

  // Once it unlistens, the next request closes the window.
  ASSERT_TRUE(router_.unlisten("main", builtin_event::close_requested, id).ok());
  EXPECT_TRUE(platform_.request_close("main"));
}

TEST_F(EventRouterTest, ListenerForAnyHearsTheRequestButTheWindowCloses) {
  open("main");
  open("other");
  // Listeners that do not hold "main" open: "Any", another window's label,
  // a "Webview" address, and a "Window" listener for a different event.
  const auto id = listen("main", std::string(builtin_event::close_requested), EventAddress::any());
  // Its label is "other", so it holds that window open and has no say over "main".
  listen("other", std::string(builtin_event::close_requested), EventAddress::window("other"));
  listen("main", std::string(builtin_event::close_requested), EventAddress::webview("main"));
  listen("main", std::string(builtin_event::resize), EventAddress::window("main"));
  const auto watcher = listen("other", std::string(builtin_event::destroyed), EventAddress::any());

  EXPECT_TRUE(platform_.request_close("main"));
  // Only the "Any" listener hears it: the window rule passes over the Webview address, and the
  // fourth listener waits for a different event.
  EXPECT_EQ(scripts("main").back(), emitted(builtin_event::close_requested, "null", {id}));
  // The close went ahead, and destroyed reached the window that is left.
  const auto ops = platform_.operations();
  EXPECT_EQ(ops.back(), "destroy_window main");
  // By now the records of "main" are gone, so the emission does not stumble over the closed web
  // view and gets to "other".
  EXPECT_EQ(last_script("other"), emitted(builtin_event::destroyed, "null", {watcher}));
  // The closed window's records went with it.
  EXPECT_EQ(router_.records().size(), 2u);
}

TEST_F(EventRouterTest, RecordsOfADocumentThatIsGoneAreDropped) {
  open("main");
  open("other");
  // Each new load drops what the previous document registered. Without that, a page that listens
  // at start would leave 100 records here, and each emission would carry ids nobody answers to.
  for (int reload = 0; reload < 100; ++reload) {
    on_page_load_started(router_, "main");
    listen("main", "e", EventAddress::any());
  }
  EXPECT_EQ(router_.records().size(), 1u);

  listen("other", "e", EventAddress::any());
  // Only the event is raised; the platform still has the web view. The router has to drop the
  // records on the event's word alone.
  WindowEvent closed;
  closed.kind = WindowEvent::Kind::webview_closed;
  closed.window_label = "main";
  closed.webview_label = "main";
  platform_.raise(closed);
  // The record of "main" went and that of "other" stayed.
  EXPECT_EQ(router_.records().size(), 1u);
  ASSERT_TRUE(router_.emit("e").ok());
}

TEST_F(EventRouterTest, BuiltinEventsCarryTheirPayloadsAndAddresses) {
  open("main");
  // Stays registered under the empty name throughout, and its id must not show up in any script
  // below.
  const auto window_main = listen("main", "", EventAddress::window("main"));  // not a built-in name
  (void)window_main;
  struct Case {
    WindowEvent event;
    std::string_view name;
    std::string payload;
    bool window_rule;  // otherwise the window's label as "AnyLabel"
  };
  WindowEvent base;
  base.window_label = "main";
  base.webview_label = "main";
  // Works on a copy of base, so what one case sets does not leak into the next.
  auto with = [&](WindowEvent::Kind kind, auto&& change) {
    WindowEvent e = base;
    e.kind = kind;
    change(e);
    return e;
  };
  auto none = [](WindowEvent&) {};
  // Events that carry no data send null. For drags, the paths key is left out when there are no
  // paths, and the position is written as whole numbers, negative ones included.
  const Case cases[] = {
      {with(WindowEvent::Kind::resized, [](WindowEvent& e) { e.size = {800, 600}; }), builtin_event::resize,
       R"({"width":800,"height":600})", true},
      {with(WindowEvent::Kind::moved, [](WindowEvent& e) { e.position = {-8, 20}; }), builtin_event::move,
       R"({"x":-8,"y":20})", true},
      {with(WindowEvent::Kind::focused, none), builtin_event::focus, "null", true},
      {with(WindowEvent::Kind::blurred, none), builtin_event::blur, "null", true},
      {with(WindowEvent::Kind::scale_changed,
            [](WindowEvent& e) {
              e.scale_factor = 1.5;
              e.size = {1200, 900};
            }),
       builtin_event::scale_change, R"({"scaleFactor":1.5,"size":{"width":1200,"height":900}})", true},
      {with(WindowEvent::Kind::theme_changed, [](WindowEvent& e) { e.theme = Theme::dark; }),
       builtin_event::theme_changed, R"("dark")", true},
      {with(WindowEvent::Kind::drag_enter,
            [](WindowEvent& e) {
              // The backslashes and quotes in this path have to be escaped once for JSON.
              e.paths = {"C:\\a b\\\"c\".txt", "/x"};
              e.position = {3, 4};
            }),
       builtin_event::drag_enter, R"({"paths":["C:\\a b\\\"c\".txt","/x"],"position":{"x":3,"y":4}})", false},
      {with(WindowEvent::Kind::drag_over, [](WindowEvent& e) { e.position = {5, 6}; }), builtin_event::drag_over,
       R"({"position":{"x":5,"y":6}})", false},
      {with(WindowEvent::Kind::drag_drop,
            [](WindowEvent& e) {
              // An empty list gives a payload with the position alone, not an empty paths array.
              e.paths = {};
              e.position = {1, 2};
            }),
       builtin_event::drag_drop, R"({"position":{"x":1,"y":2}})", false},
      {with(WindowEvent::Kind::drag_leave, none), builtin_event::drag_leave, "null", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    // One listener the window rule reaches, one that only the drag address reaches.
    const auto window_listener = listen("main", std::string(c.name), EventAddress::window("main"));
    // Window and Webview listeners tell the two kinds of delivery apart: an emission to AnyLabel
    // "main" reaches both, the window rule only the first.
    const auto webview_listener = listen("main", std::string(c.name), EventAddress::webview("main"));
    // Goes through the platform's handler and emit_window_event, so the choice of name, payload
    // and address is tested together.
    platform_.raise(c.event);
    const std::vector<std::uint32_t> ids = c.window_rule ? std::vector<std::uint32_t>{window_listener}
                                                         : std::vector<std::uint32_t>{window_listener, webview_listener};
    EXPECT_EQ(last_script("main"), emitted(c.name, c.payload, ids));
  }

  // An App listener hears of a new window, which an emission addressed to that window's label
  // would not reach.
  const auto created = listen("main", std::string(builtin_event::window_created), EventAddress::app());
  emit_window_created(router_, "se\"cond");
  EXPECT_EQ(last_script("main"), emitted(builtin_event::window_created, R"({"label":"se\"cond"})", {created}));
  // The listener's label "x" differs from the new web view's "second" and it is still reached, so
  // the news is not filtered by label.
  const auto wv_created = listen("main", std::string(builtin_event::webview_created), EventAddress::webview("x"));
  emit_webview_created(router_, "second");
  EXPECT_EQ(last_script("main"), emitted(builtin_event::webview_created, R"({"label":"second"})", {wv_created}));
}

TEST_F(EventRouterTest, InterestInPolledEventsFollowsPageAndHostListeners) {
  open("main");
  // Collects one entry per change from no listener to some (true) or back (false), for the two
  // names taken together.
  std::vector<bool> changes;
  router_.watch_interest({std::string(builtin_event::resize), std::string(builtin_event::move)},
                         [&](bool listened) { changes.push_back(listened); });
  listen("main", "unrelated", EventAddress::any());
  const auto resize = listen("main", std::string(builtin_event::resize), EventAddress::any());
  // The second watched name adds no entry, since there was interest already; in the same way,
  // removing resize alone does not end it.
  const auto move = listen("main", std::string(builtin_event::move), EventAddress::any());
  ASSERT_TRUE(router_.unlisten("main", builtin_event::resize, resize).ok());
  ASSERT_TRUE(router_.unlisten("main", builtin_event::move, move).ok());
  // A host listener counts just like one in a page.
  const auto host = router_.listen_host(std::string(builtin_event::move), EventAddress::any(), [](const HostEvent&) {});
  router_.unlisten_host(host);
  listen("main", std::string(builtin_event::resize), EventAddress::any());
  // The load drops the resize record without an unlisten call, and that too has to be reported as
  // the end of interest.
  on_page_load_started(router_, "main");
  // Three rounds of interest: the first from the page, the second from the host, the third ended
  // by the load.
  EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false, true, false}));
}

// Commands, built-in events and host code may reach the table from several
// threads; the sanitizer presets give this test its teeth.
TEST(EventRouterThreads, ListenUnlistenAndEmitFromManyThreads) {
  // The script callback is entered from several workers, so its counter needs a lock of its own.
  std::mutex handed_mutex;
  std::size_t handed = 0;
  EventRouter router([&](const std::string&, const std::string&) -> Result<void> {
    std::lock_guard lock(handed_mutex);
    ++handed;
    return {};
  });
  constexpr int threads = 4;
  constexpr int rounds = 200;
  // Sized before the threads start, and each worker appends only to its own inner list, so this
  // needs no lock.
  std::vector<std::vector<std::uint32_t>> kept(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // t is copied because the loop changes it while the workers run.
    workers.emplace_back([&, t] {
      const std::string label = "w" + std::to_string(t);
      for (int i = 0; i < rounds; ++i) {
        auto id = router.listen({label, label}, "e", EventAddress::any(), 1);
        // An ASSERT in here ends only this worker; the others and the final checks still run.
        ASSERT_TRUE(id.ok());
        // Odd rounds take their listener away again and even rounds keep it, which leaves 100 of
        // 200 per worker.
        if (i % 2) {
          ASSERT_TRUE(router.unlisten(label, "e", *id).ok());
        } else {
          kept[t].push_back(*id);
        }
        // Adds and removes a host listener around each emission, so that the other workers'
        // emissions meet a table that is changing.
        const auto host = router.listen_host("e", EventAddress::any(), [](const HostEvent&) {});
        ASSERT_TRUE(router.emit("e", i).ok());
        router.unlisten_host(host);
      }
    });
  }
  // All workers must be done before the lists and records are read without a lock.
  for (auto& worker : workers) worker.join();
  // 4 workers times 200 rounds, halved, makes 400 page records; the host listeners have all been
  // removed.
  EXPECT_EQ(router.records().size(), static_cast<std::size_t>(threads * rounds / 2));
  std::set<std::uint32_t> unique;
  for (const auto& ids : kept) unique.insert(ids.begin(), ids.end());
  // An id handed out twice would merge in the set and bring the count below 400.
  EXPECT_EQ(unique.size(), static_cast<std::size_t>(threads * rounds / 2));
}

}  // namespace
}  // namespace corvanel::bridge
