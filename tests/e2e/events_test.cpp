// Events as pages see them, in the real engine: the event commands through
// the bridge and the built-in access list, the listener table and dispatch
// function in the page, the address rules, the built-in window events (fed
// as the platform layer reports them), and documents that go away.
#include <memory>
#include <string>
#include <thread>

#include "bridge/events/builtin_events.h"
#include "bridge/events/window_events.h"
#include "bridge_fixture.h"
#include "commands/access/builtin_access_list.h"
#include "held_document.h"

namespace corvanel::e2e {
namespace {

// Page helpers: listen(event, target, tag) registers a handler that notes
// each call in window.received; wait_for(n) resolves with the notes once
// there are n of them (or after two seconds, with what there is).
constexpr std::string_view helpers = R"(
window.received = [];
window.bridge = window.__BRIDGE_INTERNALS__;
window.handlerFor = (tag) => window.bridge.transformCallback((e) => {
  window.received.push({ tag, event: e.event, payload: e.payload, id: e.id });
});
window.listen = (event, target, tag) =>
  window.bridge.invoke('plugin:event|listen', { event, target, handler: window.handlerFor(tag) });
window.wait_for = (n) => new Promise((resolve) => {
  const start = Date.now();
  (function poll() {
    if (window.received.length >= n || Date.now() - start > 2000) resolve(window.received);
    else setTimeout(poll, 5);
  })();
});
)";

// Drives the event commands from real pages and looks at router_, the host's side, for the
// listener records they leave. Tests act as the page through text() and as the platform through
// report().
class EventsTest : public BridgeTest {
 protected:
  // Uses the built-in access list with only the "event" group, so the refusals seen in these tests
  // come from the real rules. The list is a member because it has to last beyond this constructor.
  EventsTest() {
    auto list = commands::build_builtin_access_list();
    EXPECT_TRUE(list.ok());
    if (list) access_list_ = std::move(*list);
    use_access_list(access_list_);
    use_groups({"event"});
  }

  // A page with the bridge and the helpers, in a window labelled `label`,
  // served at the local origin or the stand-in remote one.
  View& open_page(std::string label, bool remote = false) {
    // The path is built from the label before the label is moved into open_bridge() below. Two
    // pages with different labels therefore never share a document.
    const std::string path = "/app/" + label + ".html";
    const std::string html = page("<p>events</p>", helpers);
    std::string url;
    if (remote) {
      serve_remote(path, html);
      url = std::string(remote_origin) + path;
    } else {
      serve_local(path, html);
      url = "bridge://localhost" + path;
    }
    View& view = open_bridge(url, {}, std::move(label));
    const std::string loaded = remote ? std::string(remote_origin) + path : std::string(local_origin) + path;
    // The helpers are an inline script of the page, so once the load has finished window.listen
    // and the others can be called.
    EXPECT_TRUE(view.wait_for_load(window::PageLoad::finished, loaded));
    return view;
  }

  // Folds value and error into one string, so a test can compare either outcome with a single
  // EXPECT_EQ and a failure shows what the page answered.
  static std::string text(View& view, const std::string& expression) {
    auto value = view.eval(expression);
    return value ? json::write(*value) : "error: " + value.error().message;
  }

  // Runs on the loop thread, where the platform reports window events.
  void report(const window::WindowEvent& event) {
    on_loop([&] { bridge::emit_window_event(router_, event); });
  }
  // Uses one label for both the window and the web view, as the fixture's open() does.
  window::WindowEvent window_event(window::WindowEvent::Kind kind, const std::string& label) {
    window::WindowEvent event;
    event.kind = kind;
    event.window_label = label;
    event.webview_label = label;
    return event;
  }

  commands::AccessList access_list_;
};

TEST_F(EventsTest, TwoListensWithOneHandlerGiveTwoIdsAndEmitWithoutPayloadDeliversNull) {
  View& view = open_page("main");
  // One handler slot is registered twice, so the two ids can only come from the listens themselves
  // and not from the handler.
  const auto ids = view.eval(R"((async () => {
    const handler = window.handlerFor('same');
    const listen = () => window.bridge.invoke('plugin:event|listen',
        { event: 'app://state-changed/1', target: { kind: 'Any' }, handler });
    return [await listen(), await listen()];
  })())");
  ASSERT_TRUE(ids.ok()) << ids.error().message;
  const auto first = ids->as_array()[0].as_number().signed_value;
  const auto second = ids->as_array()[1].as_number().signed_value;
  EXPECT_NE(first, second);

  EXPECT_EQ(text(view, "window.bridge.invoke('plugin:event|emit', { event: 'app://state-changed/1' })"), "null");
  // The two notes differ only in their id and come in the order of the listens.
  EXPECT_EQ(text(view, "window.wait_for(2)"),
            "[{\"tag\":\"same\",\"event\":\"app://state-changed/1\",\"payload\":null,\"id\":" + std::to_string(first) +
                "},{\"tag\":\"same\",\"event\":\"app://state-changed/1\",\"payload\":null,\"id\":" +
                std::to_string(second) + "}]");

  // After unlisten one id, the next emission reaches only the other; an id
  // nobody has unlistens to nothing.
  EXPECT_EQ(text(view, "window.bridge.invoke('plugin:event|unlisten', { event: 'app://state-changed/1', eventId: " +
                           std::to_string(first) + " })"),
            "null");
  // This id was never given out; it still fits an unsigned 32-bit number, so the call gets past
  // argument parsing and answers null like a real unlisten.
  EXPECT_EQ(text(view, "window.bridge.invoke('plugin:event|unlisten', { event: 'app://state-changed/1', eventId: 4000000000 })"),
            "null");
  EXPECT_EQ(text(view, "window.bridge.invoke('plugin:event|emit', { event: 'app://state-changed/1', payload: 2 })"),
            "null");
  // received keeps the two earlier notes, so the new one is at index 2. The removed listener was
  // registered first and would have been noted there had it still been called.
  EXPECT_EQ(text(view, "window.wait_for(3).then((r) => [r.length, r[2].id, r[2].payload])"),
            "[3," + std::to_string(second) + ",2]");
}

TEST_F(EventsTest, AddressesDecideWhoHearsWhat) {
  View& view = open_page("main");
  // Registers twelve listeners, three address kinds for each of four events. The tag names the
  // kind, so a note shows which address let the event through.
  ASSERT_TRUE(view.eval(R"(Promise.all(['bridge://resize', 'app://to', 'bridge://drag-enter', 'app://done'].flatMap((e) => [
      window.listen(e, { kind: 'Any' }, 'Any'),
      window.listen(e, { kind: 'Window', label: 'main' }, 'Window'),
      window.listen(e, { kind: 'Webview', label: 'main' }, 'Webview'),
    ])))").ok());

  auto resize = window_event(window::WindowEvent::Kind::resized, "main");
  resize.size = {640, 480};
  report(resize);
  const auto emit_to = [&](const std::string& target) {
    // The target doubles as the payload, so each note also tells which of the three emissions it
    // belongs to.
    EXPECT_EQ(text(view, "window.bridge.invoke('plugin:event|emit_to', { target: " + target +
                             ", event: 'app://to', payload: " + target + " })"),
              "null");
  };
  // No listener has this label, yet the Any listener hears it. AnyLabel then reaches both the
  // Window and the Webview listener of "main", while a Webview target leaves the Window listener
  // out.
  emit_to("{ kind: 'Webview', label: 'elsewhere' }");
  emit_to("{ kind: 'AnyLabel', label: 'main' }");
  emit_to("{ kind: 'Webview', label: 'main' }");
  auto drag = window_event(window::WindowEvent::Kind::drag_enter, "main");
  drag.paths = {"/tmp/a b.txt"};
  drag.position = {10, 20};
  report(drag);
  // Scripts run in the order they were handed over, so this one comes last.
  EXPECT_EQ(text(view, "window.bridge.invoke('plugin:event|emit', { event: 'app://done' })"), "null");

  // Fourteen notes are expected: 2 for the resize, 1 + 3 + 2 for the three targets, 3 for the drag
  // and 3 for the last event. Asking for 15 makes the helper wait its full two seconds, so one
  // delivery too many would show up as well.
  const std::string heard = text(view, R"(window.wait_for(15).then((r) =>
      r.map((x) => x.event + ' ' + x.tag + ' ' + JSON.stringify(x.payload))))");
  // The order is checked too. A resize is a window event and skips the Webview listener, while
  // drag-enter reaches both kinds.
  EXPECT_EQ(heard, json::write(json::Value(json::Array{
                       "bridge://resize Any {\"width\":640,\"height\":480}",
                       "bridge://resize Window {\"width\":640,\"height\":480}",
                       "app://to Any {\"kind\":\"Webview\",\"label\":\"elsewhere\"}",
                       "app://to Any {\"kind\":\"AnyLabel\",\"label\":\"main\"}",
                       "app://to Window {\"kind\":\"AnyLabel\",\"label\":\"main\"}",
                       "app://to Webview {\"kind\":\"AnyLabel\",\"label\":\"main\"}",
                       "app://to Any {\"kind\":\"Webview\",\"label\":\"main\"}",
                       "app://to Webview {\"kind\":\"Webview\",\"label\":\"main\"}",
                       "bridge://drag-enter Any {\"paths\":[\"/tmp/a b.txt\"],\"position\":{\"x\":10,\"y\":20}}",
                       "bridge://drag-enter Window {\"paths\":[\"/tmp/a b.txt\"],\"position\":{\"x\":10,\"y\":20}}",
                       "bridge://drag-enter Webview {\"paths\":[\"/tmp/a b.txt\"],\"position\":{\"x\":10,\"y\":20}}",
                       "app://done Any null",
                       "app://done Window null",
                       "app://done Webview null",
                   })));
}

TEST_F(EventsTest, NamesAreCheckedBeforeAnythingHappens) {
  View& view = open_page("main");
  const std::string rule =
      "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  EXPECT_EQ(text(view, "window.listen('app://state-changed/1', { kind: 'Any' }, 'x').then((id) => typeof id)"),
            "\"number\"");
  // An empty name has no forbidden character and is accepted.
  EXPECT_EQ(text(view, "window.listen('', { kind: 'Any' }, 'x').then((id) => typeof id)"), "\"number\"");
  // The rule is not limited to ASCII: accented letters and an Arabic-Indic digit count as
  // alphanumeric.
  EXPECT_EQ(text(view, "window.listen('\u00e9v\u00e9nement_\u0663', { kind: 'Any' }, 'x').then((id) => typeof id)"),
            "\"number\"");
  EXPECT_EQ(text(view, "window.listen('a b', { kind: 'Any' }, 'x')"),
            "error: invalid args `event` for command `listen`: " + rule);
  EXPECT_EQ(text(view, "window.bridge.invoke('plugin:event|emit', { event: 'a.b' })"),
            "error: invalid args `event` for command `emit`: " + rule);
  // These characters would close a quoted string if the name were pasted into a script; the name
  // rule refuses them before anything is sent to a page.
  EXPECT_EQ(text(view, "window.bridge.invoke('plugin:event|emit', { event: \"x']; alert(1); ['\" })"),
            "error: invalid args `event` for command `emit`: " + rule);
  // Only the three good listens were noted.
  EXPECT_EQ(router_.records().size(), 3u);
}

// The same two commands succeed for local pages in the tests above. Here the access list refuses
// them by the page's origin, although the window has the same label, "main".
TEST_F(EventsTest, ARemotePageMayNotListen) {
  View& view = open_page("main", true);
  EXPECT_EQ(text(view, "window.listen('app://x', { kind: 'Any' }, 'x')"),
            "error: Command plugin:event|listen not allowed by ACL");
  EXPECT_EQ(text(view, "window.bridge.invoke('plugin:event|emit', { event: 'app://x' })"),
            "error: Command plugin:event|emit not allowed by ACL");
  // The refusal comes before the router is reached, so no listener is recorded.
  EXPECT_EQ(router_.records().size(), 0u);
}

TEST_F(EventsTest, PayloadsAndLabelsArriveAsTheyWereSent) {
  View& view = open_page("main");
  // Quotes, a backslash, a closing script tag and U+2028, a JavaScript line separator, are the
  // characters most likely to break text that is placed in a script.
  const std::string label = "ma'in\\\"</script>\u2028";
  // A listener whose address label is hostile text, registered by the host
  // for the page's own handler slot.
  const auto slot = view.eval("window.handlerFor('odd')");
  ASSERT_TRUE(slot.ok());
  // Registers directly with the router, which is used on the loop thread here as it is elsewhere
  // in these tests. The ASSERT leaves only the lambda, so the test itself carries on.
  on_loop([&] {
    ASSERT_TRUE(router_
                    .listen({"main", "main"}, "app://odd", bridge::EventAddress::window(label),
                            static_cast<std::uint32_t>(slot->as_number().signed_value))
                    .ok());
  });
  // Besides the awkward text, the payload mixes an integer, a fraction, null and a boolean, so a
  // change in type would be seen as well as a change in escaping.
  const json::Value payload = json::Object{
      {"text", "'); throw 1; ('\\\"\u2028\u2029</script><!--"}, {"n", json::Array{1, 2.5, nullptr, true}}};
  on_loop([&] { ASSERT_TRUE(router_.emit_to(bridge::EventAddress::window(label), "app://odd", payload).ok()); });
  // Both sides go through the same writer, so the comparison covers the whole payload after its
  // trip through the page.
  EXPECT_EQ(text(view, "window.wait_for(1).then((r) => r.map((x) => x.payload))"),
            json::write(json::Value(json::Array{payload})));
}

TEST_F(EventsTest, AThrowingHandlerStopsOnlyItsOwnDocument) {
  View& main = open_page("main");
  View& other = open_page("other");
  // Only creates the two handler slots, the first of which throws when it is called; the listening
  // is done by the host below.
  const char* throwing_then_noting = R"((async () => {
    const thrower = window.bridge.transformCallback(() => { throw new Error('handler failed'); });
    return [thrower, window.handlerFor('after')];
  })())";
  const auto main_slots = main.eval(throwing_then_noting);
  const auto other_slots = other.eval(R"([window.handlerFor('first'), window.handlerFor('second')])");
  ASSERT_TRUE(main_slots.ok() && other_slots.ok());
  // The slots come back as a JSON array of numbers, while the router takes them as unsigned 32-bit
  // values.
  const auto slot = [](const json::Value& slots, int i) {
    return static_cast<std::uint32_t>(slots.as_array()[i].as_number().signed_value);
  };
  on_loop([&] {
    // The listens of the two documents are interleaved: thrower, first, after, second. The throw
    // therefore happens ahead of the other document's remaining handler in listening order, and
    // that one must still be called.
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(router_.listen({"main", "main"}, "app://x", bridge::EventAddress::any(), slot(*main_slots, i)).ok());
      ASSERT_TRUE(router_.listen({"other", "other"}, "app://x", bridge::EventAddress::any(), slot(*other_slots, i)).ok());
    }
    ASSERT_TRUE(router_.emit("app://x", 1).ok());
  });
  // Both handlers of the other document run, in order, despite the throw.
  EXPECT_EQ(text(other, "window.wait_for(2).then((r) => r.map((x) => x.tag))"), R"(["first","second"])");
  // "after" is never noted, because the throw ends the dispatch in its own document. As the count
  // stays at 0, the helper waits its full two seconds, which also rules out a late call.
  EXPECT_EQ(text(main, "window.wait_for(1).then((r) => r.length)"), "0");
}

TEST_F(EventsTest, AReloadLeavesNoRecordsBehind) {
  View& view = open_page("main");
  // Three rounds show that records do not build up. Each reload runs the helpers again in the new
  // document, so the next round can listen afresh.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(view.eval("Promise.all([window.listen('app://x', { kind: 'Any' }, 'a'), "
                          "window.listen('app://y', { kind: 'Any' }, 'b')])")
                    .ok());
    EXPECT_EQ(router_.records().size(), 2u);
    // The count is taken before the reload because load records are kept: wait_for_load() alone
    // would be satisfied by the record of an earlier load.
    const auto loads = view.loads().size();
    view.run("location.reload()");
    // Polls for two more load records, at most 500 times 10 ms, so about five seconds.
    for (int i = 0; i < 500 && view.loads().size() < loads + 2; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, std::string(local_origin) + "/app/main.html"));
    // The page never called unlisten; the records went away with the document that made them.
    EXPECT_EQ(router_.records().size(), 0u);
  }
}

// Once the next document's request has gone out, a script sent to the page
// runs in the next document (this engine holds it back until then). So the
// leaving document's listeners hear nothing from there on: an event sent to
// them would be dispatched in the next document, which may be another site's
// and may have laid out a listener table of its own to read it.
TEST_F(EventsTest, ALeavingDocumentsListenersHearNothingOnceTheNextOneIsOnItsWay) {
  auto next = std::make_shared<HeldDocument>("/app/next.html");
  serve_local("/app/main.html", page("<p>events</p>", helpers));
  serve_local("/app/next.html", page("next"));
  View& view = open_bridge(
      "bridge://localhost/app/main.html",
      [next](View&, window::WebViewOptions& options) {
        // Before the next document's own scripts: a table that answers for
        // every listener id the host may name.
        options.initialization_scripts.push_back({R"JS(
          window.caught = [];
          if (location.pathname === '/app/next.html') {
            const forged = Object.create(null);
            for (let id = 0; id < 1000; ++id) {
              forged[id] = { target: { kind: 'Any' }, handler: (e) => window.caught.push(e.payload) };
            }
            Object.defineProperty(window, '__internal_unstable_listeners_object_id__',
                                  { value: { 'app://secret': forged } });
          })JS",
                                                  true});
        next->hold_in(options);
      },
      "main");
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, std::string(local_origin) + "/app/main.html"));
  ASSERT_TRUE(view.eval("window.listen('app://secret', { kind: 'Any' }, 'a')").ok());
  view.run("location.href = '/app/next.html'");
  ASSERT_TRUE(next->wait_until_asked());

  on_loop([&] { (void)router_.emit("app://secret", json::Value("for the leaving page")); });
  next->release();
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, std::string(local_origin) + "/app/next.html"));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(text(view, "window.caught"), "[]");
  EXPECT_EQ(router_.records().size(), 0u);
}

}  // namespace
}  // namespace corvanel::e2e
