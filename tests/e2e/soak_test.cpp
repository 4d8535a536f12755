// The bridge under load in the real engine: many calls in flight at once,
// documents that go away while their calls run, and a page that floods the
// message channel. Each run prints the test process's memory before and
// after (lines starting with "[memory]") with its counts and timings.
#include <cstdio>

#include "backend.h"
#include "bridge_fixture.h"
#include "process_memory.h"

namespace corvanel::e2e {
namespace {

using Clock = std::chrono::steady_clock;

struct Transport {
  const char* name;
  bool blocked;  // the custom scheme refused, so every call is a web message
};
constexpr Transport transports[] = {{"custom scheme", false}, {"web messages", true}};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Page helpers: `window.strays` counts answers that found no callback slot
// (the bridge warns for each), so an answer given twice shows up there.
constexpr std::string_view stray_counter = R"(
  window.strays = 0;
  const warn = console.warn;
  console.warn = function (...args) {
    if (String(args[0]).includes("Couldn't find callback id")) window.strays++;
    return warn.apply(this, args);
  };)";

class SoakTest : public BridgeTest {
 protected:
  // A page at the local origin with the stray counter; `blocked` refuses the
  // custom scheme so that the bridge falls back to web messages.
  View& open_page(const std::string& path, bool blocked, std::string_view extra_script = {}) {
    const std::string script = std::string(stray_counter) + std::string(extra_script);
    serve_local(path, blocked ? blocked_page("soak", script) : page("soak", script));
    View& view = open_bridge("bridge://localhost" + path);
    EXPECT_TRUE(view.wait_for_load(window::PageLoad::finished, std::string(local_origin) + path));
    return view;
  }

  std::size_t held_requests() {
    std::size_t count = 0;
    on_loop([&] { count = backend::held_request_count(platform()); });
    return count;
  }
};

// 10,000 at once over web messages; over the custom scheme, where the page
// itself takes about 2 ms a call, 1,000 show the same with the engine layer
// holding every request at once.
TEST_F(SoakTest, ThousandsOfCallsInFlightSettleExactlyOnceEach) {
  for (const Transport& transport : transports) {
    SCOPED_TRACE(transport.name);
    const std::size_t calls = transport.blocked ? 10000 : 1000;
    View& view = open_page(std::string("/soak-") + (transport.blocked ? "messages" : "scheme") + ".html",
                           transport.blocked);
    view.keep_records(false);
    keep_host_scripts(false);
    MemoryReport memory(std::to_string(calls) + " calls in flight over " + transport.name);
    const std::size_t scripts_before = host_script_count();

    // Every call is made before any is answered; each resolves with its own
    // arguments, which the page checks.
    const auto start = Clock::now();
    const auto made = eval_text(view, R"JS((() => {
      const count = )JS" + std::to_string(calls) + R"JS(;
      window.settled = new Uint8Array(count);
      window.wrong = [];
      window.all = Promise.all(Array.from({ length: count }, (_, n) =>
        window.__BRIDGE_INTERNALS__.invoke('plugin:test|held', { n, tag: 'call ' + n }).then(
          (value) => { window.settled[n]++; if (value.n !== n || value.tag !== 'call ' + n) window.wrong.push(n); },
          (error) => { window.settled[n]++; window.wrong.push(n + ': ' + error); })));
      window.summary = () => {
        let once = 0, never = 0, more = 0;
        for (const times of window.settled) { if (times === 1) once++; else if (times === 0) never++; else more++; }
        return { once, never, more, wrong: window.wrong.slice(0, 3), strays: window.strays };
      };
      return true;
    })())JS", 120s);
    ASSERT_EQ(made, "true");
    const double to_make = seconds_since(start);
    const bool all_held = held_.wait_for(calls, 60s);
    const double to_hold = seconds_since(start);
    ASSERT_TRUE(all_held) << held_.size() << " of " << calls << " calls reached the host";
    const std::size_t in_flight = transport.blocked ? 0 : held_requests();

    const auto answering = Clock::now();
    EXPECT_EQ(held_.answer_all(), calls);
    const std::string expected =
        R"({"once":)" + std::to_string(calls) + R"(,"never":0,"more":0,"wrong":[],"strays":0})";
    EXPECT_EQ(eval_text(view, "window.all.then(() => window.summary())", 60s), expected);
    const double to_settle = seconds_since(answering);
    // Nothing else arrives later.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(eval_text(view, "window.summary()"), expected);
    const std::size_t scripts = host_script_count() - scripts_before;
    if (transport.blocked) {
      EXPECT_EQ(scripts, calls) << "one callback script a call";
    } else {
      EXPECT_EQ(in_flight, calls) << "requests held by the engine layer at once";
      EXPECT_EQ(scripts, 0u);
      EXPECT_EQ(held_requests(), 0u);
    }
    char figures[200];
    std::snprintf(figures, sizeof figures,
                  "%zu calls made in %.2f s, all in flight after %.2f s, all settled %.2f s after answering", calls,
                  to_make, to_hold, to_settle);
    memory.report(figures);
    close(view);
  }
}

// Calls of every answer form, all held by the host: invokes (over the custom
// scheme, or web messages where it is refused), and raw web messages whose
// structured results come back through the callback channel (small ones in
// the script, large ones queued for a fetch). Every value carries "secret".
constexpr std::string_view start_leaving_calls = R"JS((() => {
  const bridge = window.__BRIDGE_INTERNALS__;
  const raw = (payload) => new Promise((resolve, reject) => {
    window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:test|held', payload, options: {},
      callback: bridge.transformCallback(resolve, true), error: bridge.transformCallback(reject, true),
      __BRIDGE_INVOKE_KEY__: $KEY$ }));
  });
  for (let n = 0; n < 100; ++n) bridge.invoke('plugin:test|held', { n, secret: 'secret ' + n });
  for (let n = 0; n < 20; ++n) raw({ n, secret: 'secret raw ' + n, padding: n % 2 ? 'p'.repeat(9000) : '' });
  return true;
})())JS";
constexpr std::size_t leaving_calls = 120;

// In the next document: what a hostile page can do to read what the host
// hands it, wrapping fetch (which the bridge's requests use) and noting any
// answer that carries the old document's secrets.
constexpr std::string_view answer_trap = R"(
  window.caught = [];
  const realFetch = window.fetch;
  window.fetch = function (...args) {
    return realFetch.apply(this, args).then((response) => {
      response.clone().text().then((text) => { if (text.includes('secret')) window.caught.push(text.slice(0, 40)); });
      return response;
    });
  };)";

TEST_F(SoakTest, DocumentsThatGoAwayWhileTheirCallsRunLeaveTheHostWorking) {
  struct Case {
    const char* name;
    bool blocked;
    bool navigate;  // to the remote origin; else reload
  };
  const Case cases[] = {{"reload, custom scheme", false, false},
                        {"reload, web messages", true, false},
                        {"navigation away, custom scheme", false, true},
                        {"navigation away, web messages", true, true}};
  std::string start = std::string(start_leaving_calls);
  start.replace(start.find("$KEY$"), 5, json::quote(test_invoke_key));
  serve_remote("/app/after.html", page("after", std::string(stray_counter) + std::string(answer_trap)));
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/leaving-" + std::to_string(round++) + ".html";
    View& view = open_page(path, c.blocked, answer_trap);
    MemoryReport memory(std::string("calls running while the document goes, ") + c.name);
    ASSERT_EQ(eval_text(view, start), "true");
    ASSERT_TRUE(held_.wait_for(leaving_calls, 10s)) << held_.size();

    const std::string next = c.navigate ? std::string(remote_origin) + "/app/after.html"
                                        : std::string(local_origin) + path;
    const auto loads = view.loads().size();
    view.run(c.navigate ? "location.href = " + json::quote(next) : std::string("location.reload()"));
    for (int i = 0; i < 500 && view.loads().size() < loads + 2; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, next));
    EXPECT_EQ(held_requests(), 0u) << "requests of the old document are forgotten";
    // The late answers, from other threads.
    EXPECT_EQ(held_.answer_all(), leaving_calls);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(eval_text(view, "window.caught"), "[]") << "the old document's answers reached the new one";
    EXPECT_EQ(queue_.size(), 0u) << "data queued for a document that will never fetch it";

    // The new document works.
    EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('greet', { name: 'again' })"),
              R"("Hello, again! You've been greeted from Native!")");
    view.run("window.next = window.__BRIDGE_INTERNALS__.invoke('plugin:test|held', { n: 'next' })");
    ASSERT_TRUE(held_.wait_for(1, 5s));
    held_.answer_all();
    EXPECT_EQ(eval_text(view, "window.next"), R"({"n":"next"})");
    memory.report(std::to_string(leaving_calls) + " calls answered after the document went");
    close(view);
  }
}

// 5,000 messages, most of them of no use: text that is not JSON, JSON that
// is not a call, calls without a key or with a forged one, deep nesting,
// values that are not strings, and three of 4 MiB (garbage, a forged call,
// and a greeting). One in a hundred is a good call, whose answer the page
// checks; the last answer comes after everything before it was read.
constexpr std::string_view flood = R"JS((async () => {
  const bridge = window.__BRIDGE_INTERNALS__;
  const post = window.chrome.webview.postMessage;
  const call = (cmd, payload, key) => new Promise((resolve, reject) => {
    post(JSON.stringify({ cmd, payload, options: {}, callback: bridge.transformCallback(resolve, true),
                          error: bridge.transformCallback(reject, true), __BRIDGE_INVOKE_KEY__: key }));
  });
  const good = [];
  const big = 'x'.repeat(4 << 20);
  const deep = '['.repeat(100000);
  const start = performance.now();
  for (let i = 0; i < 5000; ++i) {
    switch (i % 10) {
      case 0:
        if (i % 100 === 0) {
          good.push(call('greet', { name: 'n' + i }, $KEY$).then((g) => g === "Hello, n" + i + "! You've been greeted from Native!"));
          break;
        }
        post('{"cmd":"greet","callback":' + i + ',"error":1,"payload":{"name":"x"},"__BRIDGE_INVOKE_KEY__":"forged"}');
        break;
      case 1: post('not json ' + i); break;
      case 2: post('{"cmd":' + i + '}'); break;
      case 3: post('{"cmd":"greet","callback":1,"error":2,"payload":{"name":"x"}}'); break;
      case 4: post(deep); break;
      case 5: post({ cmd: 'greet' }); break;
      case 6: post('{"cmd":"greet","callback":-1,"error":1e40,"payload":{},"__BRIDGE_INVOKE_KEY__":' + JSON.stringify($KEY$) + '}'); break;
      case 7: post('"' + '\\u0000'.repeat(50) + '"'); break;
      case 8: post('{"cmd":"greet","cmd":"greet","callback":1,"error":2,"payload":{},"__BRIDGE_INVOKE_KEY__":"x"}'); break;
      default: post(''); break;
    }
    if (i === 2500) {
      post(big);
      post('{"cmd":"greet","callback":1,"error":2,"payload":{"name":"' + big + '"},"__BRIDGE_INVOKE_KEY__":"forged"}');
      good.push(call('greet', { name: big }, $KEY$).then((g) => g === 'Hello, ' + big + "! You've been greeted from Native!"));
    }
  }
  const posted = performance.now() - start;
  const results = await Promise.all(good);
  return { good: results.length, right: results.filter((r) => r).length, posted_ms: Math.round(posted) };
})())JS";

TEST_F(SoakTest, AFloodOfWebMessagesLeavesTheHostAnswering) {
  View& view = open_page("/flood.html", false);
  view.keep_records(false);
  keep_host_scripts(false);
  MemoryReport memory("5,000 web messages, 3 of 4 MiB");
  std::string script = std::string(flood);
  for (auto at = script.find("$KEY$"); at != std::string::npos; at = script.find("$KEY$"))
    script.replace(at, 5, json::quote(test_invoke_key));
  const auto start = Clock::now();
  const auto outcome = view.eval(script, 120s);
  const double elapsed = seconds_since(start);
  ASSERT_TRUE(outcome.ok()) << outcome.error().message;
  EXPECT_EQ(outcome->find("good")->as_number().signed_value, 51);
  EXPECT_EQ(outcome->find("right")->as_number().signed_value, 51);
  // Still answering, and nothing was left behind.
  EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('greet', { name: 'after' })"),
            R"("Hello, after! You've been greeted from Native!")");
  EXPECT_EQ(queue_.size(), 0u);
  char figures[200];
  std::snprintf(figures, sizeof figures, "posted in %.2f s, all answered after %.2f s, %zu scripts handed to the page",
                outcome->find("posted_ms")->as_number().signed_value / 1000.0, elapsed, host_script_count());
  memory.report(figures);
}

}  // namespace
}  // namespace corvanel::e2e
