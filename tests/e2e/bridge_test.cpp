// The page bridge as the remote application sees it: the scripts, both
// transports, payload forms, result sizes, channels and the invoke key, in
// the real engine, from a local page and from the stand-in remote page.
#include <atomic>
#include <thread>

#include "bridge/names.h"
#include "bridge_fixture.h"
#include "held_document.h"
#include "hostile_values.h"

namespace corvanel::e2e {
namespace {

// Kept with its quotes, because eval_text returns the JSON text of a value and a string is
// therefore compared in its quoted form.
constexpr std::string_view greeting = R"("Hello, World! You've been greeted from Native!")";

// One kind of page a test runs in. The name goes into failure traces; remote decides how open_page
// serves the document and which Origin header is expected.
struct Origin {
  const char* name;
  bool remote;
};
// The order matters: tests that need just one kind of page take origins[0] for local and
// origins[1] for remote.
constexpr Origin origins[] = {{"local", false}, {"remote", true}};

// Gives the tests below one way to open a page from either origin and one way to read what it
// posted to the host.
class BridgeOriginTest : public BridgeTest {
 protected:
  // Serves the document at /app/index.html of the origin and opens it.
  View& open_page(const Origin& origin, std::string html) {
    if (origin.remote) {
      serve_remote("/app/index.html", std::move(html));
      View& view = open_bridge(std::string(remote_origin) + "/app/index.html");
      // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
      // A failed load is recorded and the test goes on with the view.
      EXPECT_TRUE(view.wait_for_load(window::PageLoad::finished, std::string(remote_origin) + "/app/index.html"));
      return view;
    }
    serve_local("/app/index.html", std::move(html));
    // The page is opened under the bridge scheme, but its load is reported under local_origin, so
    // the wait below must name that address and not the one passed here.
    View& view = open_bridge("bridge://localhost/app/index.html");
    EXPECT_TRUE(view.wait_for_load(window::PageLoad::finished, std::string(local_origin) + "/app/index.html"));
    return view;
  }

  // Bridge messages the page posted (the fixture's own reports excluded).
  static std::vector<json::Value> bridge_messages(View& view) {
    std::vector<json::Value> messages;
    for (const auto& message : view.messages()) {
      // Text that does not parse, or that has no "cmd" member, is skipped without failing the
      // test. Counts made from this list therefore cover command calls only.
      if (auto parsed = json::parse(message.text); parsed && parsed->find("cmd")) messages.push_back(*parsed);
    }
    return messages;
  }
};

TEST_F(BridgeOriginTest, GreetResolvesOverTheCustomScheme) {
  for (const auto& origin : origins) {
    SCOPED_TRACE(origin.name);
    View& view = open_page(origin, page("greet"));
    EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('greet', { name: 'World' })"), greeting);
    // The method is part of the match, so that another request to the same address, such as a CORS
    // preflight, is not taken for the call itself.
    auto request = view.wait_for_ipc(
        [](const http::Request& r) { return r.method == "POST" && r.uri.ends_with("/greet"); }, 1s);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->headers.get("Bridge-Invoke-Key"), test_invoke_key);
    EXPECT_EQ(request->headers.get("Origin"), origin.remote ? remote_origin : local_origin);
    // Without a payload the page sends an empty object, so the command runs and complains about
    // the missing key rather than about the body.
    EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('greet')"),
              R"(error: invalid args `name` for command `greet`: command greet missing required key name)");
    // Command names are matched with their case: "Greet" is unknown although "greet" exists.
    EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('Greet', { name: 'World' })"),
              "error: Command Greet not found");
    EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('plugin:nothing|x')"),
              "error: plugin nothing not found");
    // The three errors above are answers from the host, not transport failures. A fallback
    // triggered by one of them would show up here as a posted message.
    EXPECT_TRUE(bridge_messages(view).empty());
  }
}

// Answers with text that is not JSON, and counts how often it ran.
class NotJsonPlugin : public Plugin {
 public:
  std::string_view name() const override { return "notjson"; }
  // Takes every command sent to this plugin, whatever its name, and returns true to say that the
  // call was handled.
  bool handle(bridge::Invoke& invoke) override {
    ++runs;
    invoke.responder.resolve_json("Hello");
    return true;
  }
  // Atomic, so that a run counted on another thread can be read and reset by the test without a
  // data race.
  std::atomic<int> runs{0};
};

TEST_F(BridgeOriginTest, AnswersThatOnceWentWrongReachThePageOnBothTransports) {
  NotJsonPlugin not_json;
  add_plugin(not_json);
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "web messages" : "custom scheme");
    View& view = open_page(origins[1], blocked ? blocked_page("answers") : page("answers"));
    // An ordinary JS number beyond 64 bits is read as a double.
    EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('greet', { name: 100000000000000000000 })"),
              "error: invalid args `name` for command `greet`: invalid type: floating point "
              "`100000000000000000000.0`, expected a borrowed string");
    // A result that is not JSON is an error, and the command ran once.
    not_json.runs = 0;
    EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('plugin:notjson|x')"),
              "error: the command's result is not valid JSON");
    EXPECT_EQ(not_json.runs, 1);
    if (blocked) continue;
    // A body the engine does not hand over cannot be converted; the page
    // still reads why.
    const std::string streamed =
        eval_text(view,
                  "fetch('http://ipc.localhost/greet', { method: 'POST', duplex: 'half',"
                  " body: new Blob(['{}']).stream() })"
                  ".then(async (r) => [r.status, r.headers.get('Content-Type'), await r.text()])");
#ifdef _WIN32
    // The SDK's request Content is the body "or null if there is no content
    // data"; it says nothing of a body the runtime cannot hand over. The
    // engine-backed runtime fails such a request in the engine (its README),
    // so the host never sees it and the page gets a network error.
    EXPECT_EQ(streamed, "error: TypeError: Failed to fetch");
#else
    EXPECT_EQ(streamed, R"([400,"text/plain","the request body was not handed over"])");
#endif
  }
}

TEST_F(BridgeOriginTest, AWebMessageFromASubFrameIsAnsweredInThatFrame) {
  // The frame is of another origin and talks over web messages; its answer
  // must neither be lost nor run in the top document.
  serve_remote("/frame.html", blocked_page("frame", R"JS(
    window.__BRIDGE_INTERNALS__.invoke('greet', { name: 'World' })
      .then((greeting) => parent.postMessage(['answered', greeting], '*'),
            (error) => parent.postMessage(['failed', String(error)], '*'));
  )JS"));
  View& view = open_page(origins[0], page(R"(<iframe src="https://remote.test/frame.html"></iframe>)", R"JS(
    window.frameAnswer = null;
    addEventListener('message', (event) => { window.frameAnswer = event.data; });
  )JS"));
  const std::string answer = eval_text(view,
                                       "(async () => { for (let i = 0; i < 300 && !window.frameAnswer; i++)"
                                       " await new Promise((resolve) => setTimeout(resolve, 25));"
                                       " return window.frameAnswer; })()");
#ifdef _WIN32
  // The SDK raises the web view's WebMessageReceived only "when ... the
  // top-level document of the WebView runs `window.chrome.webview.postMessage`";
  // a frame's message goes to its ICoreWebView2Frame, which the host does not
  // listen to. The frame's call reaches nothing, so nothing answers it.
  EXPECT_FALSE(answer.starts_with(R"(["answered")")) << answer;
  EXPECT_EQ(bridge_messages(view).size(), 0u);
#else
  EXPECT_EQ(answer, R"(["answered","Hello, World! You've been greeted from Native!"])");
  ASSERT_EQ(bridge_messages(view).size(), 1u);
#endif
}

// Once the next document's request has gone out, a script sent to the page
// runs in the next document (this engine holds it back until then; the Win32
// runtime does so from NavigationStarting, by its own documentation). So an
// answer to the leaving document given meanwhile must go nowhere: here it
// would call the next document's function of the same name, which may be
// another site's.
TEST_F(BridgeOriginTest, AnAnswerGivenWhileTheNextDocumentLoadsReachesNoDocument) {
  auto next = std::make_shared<HeldDocument>("/app/next.html");
  serve_local("/app/ask.html", blocked_page("asking"));
  serve_local("/app/next.html", page("next"));
  View& view = open_bridge("bridge://localhost/app/ask.html", [next](View&, window::WebViewOptions& options) {
    // In every document, before its own scripts: the functions the call
    // below names for its answer, noting what reaches them.
    options.initialization_scripts.push_back(
        {"window.caught = []; window._90001 = window._90002 = (value) => window.caught.push(value);", true});
    next->hold_in(options);
  });
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, std::string(local_origin) + "/app/ask.html"));
  view.run(
      "window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:test|held', payload: { secret: 'of the asking page' },"
      " options: {}, callback: 90001, error: 90002, __BRIDGE_INVOKE_KEY__: " +
      json::quote(test_invoke_key) + " }))");
  ASSERT_TRUE(held_.wait_for(1, 5s));
  view.run("location.href = '/app/next.html'");
  ASSERT_TRUE(next->wait_until_asked());

  EXPECT_EQ(held_.answer_all(1), 1u);
  std::this_thread::sleep_for(200ms);
  next->release();
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, std::string(local_origin) + "/app/next.html"));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(eval_text(view, "window.caught"), "[]");
  // The next document's own calls are answered.
  EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('greet', { name: 'World' })"), greeting);
}

TEST_F(BridgeOriginTest, AfterACustomSchemeFailureEveryCallUsesWebMessages) {
  for (const auto& origin : origins) {
    SCOPED_TRACE(origin.name);
    View& view = open_page(origin, blocked_page("blocked"));
    const auto data_id = queue_for_page(view, bridge::JsonText{R"({"queued":true})"});
    EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('greet', { name: 'World' })"), greeting);
    EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('greet', { name: 'World' })"), greeting);
    EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('plugin:__BRIDGE_CHANNEL__|fetch', null, "
                              "{ headers: { 'Bridge-Channel-Id': '" + std::to_string(data_id) + "' } })"),
              R"({"queued":true})");
    EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('greet', {})"),
              "error: invalid args `name` for command `greet`: command greet missing required key name");

    const auto messages = bridge_messages(view);
    ASSERT_EQ(messages.size(), 4u);
    for (const auto& message : messages) {
      const auto* options = message.find("options");
      ASSERT_TRUE(options && options->find("customProtocolIpcBlocked"));
      EXPECT_EQ(*options->find("customProtocolIpcBlocked"), json::Value(true));
      EXPECT_EQ(*message.find("__BRIDGE_INVOKE_KEY__"), json::Value(test_invoke_key));
    }
    EXPECT_EQ(messages[2].find("cmd")->as_string(), "plugin:__BRIDGE_CHANNEL__|fetch");
    EXPECT_FALSE(view.wait_for_ipc([](const http::Request&) { return true; }, 100ms));
  }
}

// Sends each payload to a test command that reports the form in which the host received it, once
// per transport. The forms may differ, as a request has a typed body while a web message is one
// JSON text.
TEST_F(BridgeOriginTest, PayloadFormsOnBothTransports) {
  // A JavaScript expression for the payload, and the JSON text expected back over each transport.
  struct Case {
    const char* payload;
    const char* over_scheme;
    const char* over_messages;
  };
  // Byte payloads stay bytes over the custom scheme but become arrays of numbers in a web message.
  // A plain array is the surprising row: over the scheme it arrives as the bytes 49, 44, 50, which
  // are the characters "1,2", the array's string form. Maps, converted objects and nested buffers
  // end up as the same JSON both ways, and undefined becomes an empty object while null stays
  // null.
  const Case cases[] = {
      {"new Uint8Array([1, 2, 3])", R"({"kind":"bytes","value":[1,2,3]})", R"({"kind":"json","value":[1,2,3]})"},
      {"new Uint8Array([1, 2, 3]).buffer", R"({"kind":"bytes","value":[1,2,3]})", R"({"kind":"json","value":[1,2,3]})"},
      {"[1, 2]", R"({"kind":"bytes","value":[49,44,50]})", R"({"kind":"json","value":[1,2]})"},
      {"new Map([['a', 1], ['b', new Map([['c', 2]])]])", R"({"kind":"json","value":{"a":1,"b":{"c":2}}})",
       R"({"kind":"json","value":{"a":1,"b":{"c":2}}})"},
      {"{ a: { __BRIDGE_TO_IPC_KEY__() { return 'converted'; } } }", R"({"kind":"json","value":{"a":"converted"}})",
       R"({"kind":"json","value":{"a":"converted"}})"},
      {"{ bytes: new Uint8Array([4]), buffer: new Uint8Array([5, 6]).buffer }",
       R"({"kind":"json","value":{"bytes":[4],"buffer":[5,6]}})",
       R"({"kind":"json","value":{"bytes":[4],"buffer":[5,6]}})"},
      {"undefined", R"({"kind":"json","value":{}})", R"({"kind":"json","value":{}})"},
      {"null", R"({"kind":"json","value":null})", R"({"kind":"json","value":null})"},
  };
  for (const bool blocked : {false, true}) {
    View& view = open_page(origins[0], blocked ? blocked_page("payloads") : page("payloads"));
    for (const auto& c : cases) {
      EXPECT_EQ(eval_text(view, std::string("window.__BRIDGE_INTERNALS__.invoke('plugin:test|inspect', ") + c.payload + ")"),
                blocked ? c.over_messages : c.over_scheme)
          << c.payload << (blocked ? " (web messages)" : " (custom scheme)");
    }
  }
  // The raw body of a byte payload is exactly its bytes.
  View& view = open_page(origins[0], page("raw"));
  // Only the request matters here, so the echoed answer is ignored. The bytes are chosen to show
  // up any treatment as text: 0 can end a C string, and 255 never occurs in valid UTF-8.
  eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('plugin:test|echo', new Uint8Array([0, 255, 10]))");
  auto request =
      view.wait_for_ipc([](const http::Request& r) { return r.method == "POST" && r.uri.ends_with("echo"); }, 1s);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->headers.get("Content-Type"), "application/octet-stream");
  EXPECT_EQ(request->body, (http::Bytes{0, 255, 10}));
}

// Checks a sized result in the page: its length, and that every character or
// byte is what the host wrote.
std::string sized_check(const std::string& call, const std::string& kind, std::uint32_t length) {
  // Byte i must equal i % 251. As 251 does not divide the usual block sizes, a lost or repeated
  // block shifts the pattern: byte 1024 must be 20, not 0. For other kinds the length is that of
  // the whole JSON text, quotes and brackets included, and the pattern accepts an opening, a run
  // of x and a closing. The returned word also tells whether bytes came as a buffer or as an
  // array.
  return "(" + call + ").then((value) => { "
         "if (" + (kind == "bytes" ? "true" : "false") + ") { "
         "  const bytes = value instanceof ArrayBuffer ? new Uint8Array(value) : value; "
         "  if (bytes.length !== " + std::to_string(length) + ") return 'length ' + bytes.length; "
         "  for (let i = 0; i < bytes.length; ++i) if (bytes[i] !== i % 251) return 'byte ' + i; "
         "  return (value instanceof ArrayBuffer ? 'buffer ' : 'array ') + bytes.length; } "
         "const text = JSON.stringify(value); "
         "return text.length === " + std::to_string(length) + " && /^[\\[{\"a:]+x*[\"\\]}]+$/.test(text) ? 'ok' : 'bad ' + text.length; })";
}

// Runs the same sizes through three ways of delivery. The scripts the host ran are examined along
// with the values, since a result can arrive intact by the wrong way.
TEST_F(BridgeOriginTest, ResultsAcrossTheSizeLimitsArriveIntact) {
  struct Case {
    const char* kind;
    std::uint32_t length;
  };
  // Pairs lie on either side of a limit: 8191 and 8192 for queueing structured values, 10240 and
  // 10241 for JSON.parse, 1023 and 1024 for queueing bytes. The long string shows that size alone
  // does not bring in JSON.parse, and the 10 MiB case runs over the custom scheme only.
  const Case cases[] = {{"object", 8191}, {"object", 8192}, {"array", 10240}, {"array", 10241},
                        {"string", 20000}, {"bytes", 1023},  {"bytes", 1024},   {"bytes", 10 * 1024 * 1024}};
  auto call = [](const Case& c) {
    return "window.__BRIDGE_INTERNALS__.invoke('plugin:test|sized', { kind: '" + std::string(c.kind) +
           "', length: " + std::to_string(c.length) + " })";
  };

  // Custom scheme: every result is the HTTP response's body.
  {
    View& view = open_page(origins[0], page("scheme"));
    for (const auto& c : cases) {
      EXPECT_EQ(eval_text(view, sized_check(call(c), c.kind, c.length)),
                std::string(c.kind) == "bytes" ? "\"buffer " + std::to_string(c.length) + "\"" : "\"ok\"")
          << c.kind << " " << c.length;
    }
    // No script was run for any case, which proves that the results came back in the responses and
    // not through callbacks.
    EXPECT_TRUE(host_scripts().empty());
  }

  // Web messages after the fallback: callback scripts, long structured
  // values through JSON.parse, bytes as arrays of numbers.
  {
    clear_host_scripts();
    View& view = open_page(origins[0], blocked_page("blocked"));
    for (const auto& c : cases) {
      if (c.length > 1024 * 1024) continue;  // measured in bench/, not here
      // Cleared before each case, so that scripts[0] below belongs to this call and the count of
      // one is meaningful.
      clear_host_scripts();
      EXPECT_EQ(eval_text(view, sized_check(call(c), c.kind, c.length)),
                std::string(c.kind) == "bytes" ? "\"array " + std::to_string(c.length) + "\"" : "\"ok\"")
          << c.kind << " " << c.length;
      const auto scripts = host_scripts();
      ASSERT_EQ(scripts.size(), 1u);
      // Bytes are written as an array of numbers, which counts as structured.
      const std::size_t written = std::string(c.kind) == "bytes" ? 4 * c.length : c.length;
      // Four characters per byte is an upper estimate, three digits and a comma. For 1024 bytes it
      // gives 4096, still under 10240, so neither byte case here expects JSON.parse.
      const bool parsed = scripts[0].find("](JSON.parse('") != std::string::npos;
      const bool structured = std::string(c.kind) != "string";
      // The limit is exclusive: an array of 10240 characters is written straight into the script
      // and one of 10241 is parsed. The string of 20000 is written directly, as it is not
      // structured.
      EXPECT_EQ(parsed, structured && written > 10240) << c.kind << " " << c.length;
    }
  }

  // Web messages that did not come from a fallback: structured results and
  // bytes take the callback channel, large ones through the payload queue and
  // a fetch that the page makes over the custom scheme.
  {
    // Posts the message by hand with empty options, so the flag that marks a fallback is absent
    // although the custom scheme works on this page. The key has to be spliced into the script,
    // because the page has no way to read it from the bridge. Both slots are registered for one
    // use.
    View& view = open_page(origins[0], page("channel", R"JS(
      window.rawCall = (cmd, payload) => new Promise((resolve, reject) => {
        const bridge = window.__BRIDGE_INTERNALS__;
        const ok = bridge.transformCallback(resolve, true);
        const error = bridge.transformCallback(reject, true);
        window.ipc.postMessage(JSON.stringify({ cmd, callback: ok, error, payload, options: {},
                                                __BRIDGE_INVOKE_KEY__: )JS" + json::quote(test_invoke_key) + R"JS( }));
      });
    )JS"));
    for (const auto& c : cases) {
      // Strings are left out because the channel path checked here is for structured results and
      // bytes.
      if (std::string(c.kind) == "string" || c.length > 1024 * 1024) continue;
      clear_host_scripts();
      const std::string raw = "window.rawCall('plugin:test|sized', { kind: '" + std::string(c.kind) +
                              "', length: " + std::to_string(c.length) + " })";
      // Bytes arrive as an ArrayBuffer on this path, where the fallback above gave an array of
      // numbers.
      EXPECT_EQ(eval_text(view, sized_check(raw, c.kind, c.length)),
                std::string(c.kind) == "bytes" ? "\"buffer " + std::to_string(c.length) + "\"" : "\"ok\"")
          << c.kind << " " << c.length;
      const auto scripts = host_scripts();
      // Still one script when the data is queued: it only tells the page to fetch, and the data
      // itself returns in the response to that fetch.
      ASSERT_EQ(scripts.size(), 1u);
      const bool queued = scripts[0].find(bridge::fetch_channel_data_command) != std::string::npos;
      const std::size_t limit = std::string(c.kind) == "bytes" ? 1024 : 8192;
      // Here the limit is inclusive: an object of 8191 characters is put in the script and one of
      // 8192 is queued, and likewise 1023 and 1024 for bytes.
      EXPECT_EQ(queued, c.length >= limit) << c.kind << " " << c.length;
    }
    // Each queued result must have been taken out by the page's fetch. An entry left behind would
    // stay in the host's memory.
    EXPECT_EQ(queue_.size(), 0u);
  }
}

// Streams three messages of different form and size through one channel, then checks that
// malformed channel strings are refused with distinct errors.
TEST_F(BridgeOriginTest, PageChannelDeliversIndexesThenTheEndRecord) {
  View& view = open_page(origins[1], page("channel"));
  // The callback is registered without once, since it must take several records. It resolves only
  // when the end record has come and as many messages as its index says are there, then sorts
  // them, because a small message can overtake a queued one.
  const std::string received = eval_text(view, R"JS(new Promise((resolve) => {
    const bridge = window.__BRIDGE_INTERNALS__;
    // A queued message arrives after its fetch, so the end record may come
    // first: it says how many messages to wait for.
    const records = [];
    let end = null;
    const id = bridge.transformCallback((record) => {
      if (record.end) end = record; else records.push(record);
      if (end && records.length === end.index) {
        records.sort((a, b) => a.index - b.index);
        resolve([...records, end].map((r) => r.end ? 'end ' + r.index
          : r.index + ':' + (r.message instanceof ArrayBuffer ? 'bytes ' + new Uint8Array(r.message).join(',')
                              : JSON.stringify(r.message).length)));
      }
    }, false);
    bridge.invoke('plugin:test|stream', { channel: '__CHANNEL__:' + id });
  }))JS");
  // The end record's index is 3, one past the last message index, and so equals the number of
  // messages. The numbers 7 and 9000 are lengths of JSON text; the middle message arrives as raw
  // bytes.
  EXPECT_EQ(received, R"(["0:7","1:bytes 1,2,3","2:9000","end 3"])");
  // The two refusals differ in how far parsing gets: "nope" lacks the channel prefix, while the
  // next string has the prefix but no number after it.
  EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('plugin:test|stream', { channel: 'nope' })"),
            "error: invalid args `channel` for command `stream`: invalid channel string");
  EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('plugin:test|stream', { channel: '__CHANNEL__:x' })"),
            "error: invalid args `channel` for command `stream`: invalid channel ID");
}

TEST_F(BridgeOriginTest, QueuedDataIsFetchedOnce) {
  View& view = open_page(origins[1], page("fetch"));
  const auto id = std::to_string(queue_for_page(view, bridge::JsonText{"[1,2]"}));
  const std::string fetch = "window.__BRIDGE_INTERNALS__.invoke('plugin:__BRIDGE_CHANNEL__|fetch', null, "
                            "{ headers: { 'Bridge-Channel-Id': '" + id + "' } })";
  EXPECT_EQ(eval_text(view, fetch), "[1,2]");
  EXPECT_EQ(eval_text(view, fetch), "error: data not found");
  EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('plugin:__BRIDGE_CHANNEL__|fetch')"),
            "error: missing channel id header");
}

// A call with the wrong key must be met with silence on both transports: no result, no error
// callback and no HTTP status.
TEST_F(BridgeOriginTest, AWrongInvokeKeyGetsNoAnswer) {
  View& view = open_page(origins[1], page("key"));
  // Sets up a success and an error slot for each transport, sends both calls past the bridge's own
  // invoke, and returns at once. Whatever is answered later is noted in window.settled, which the
  // check after the pause reads.
  EXPECT_EQ(eval_text(view, R"JS((() => {
    const bridge = window.__BRIDGE_INTERNALS__;
    window.settled = [];
    const slots = [];
    for (const form of ['scheme', 'message']) {
      const ok = bridge.transformCallback(() => window.settled.push(form + ' ok'), true);
      const error = bridge.transformCallback((e) => window.settled.push(form + ' error ' + e), true);
      slots.push(ok, error);
      if (form === 'scheme') {
        fetch('http://ipc.localhost/greet', { method: 'POST', body: '{"name":"x"}', headers: {
          'Content-Type': 'application/json', 'Bridge-Callback': String(ok), 'Bridge-Error': String(error),
          'Bridge-Invoke-Key': 'not-the-key' } })
          .then((response) => window.settled.push('http ' + response.status));
      } else {
        window.ipc.postMessage(JSON.stringify({ cmd: 'greet', callback: ok, error, payload: { name: 'x' },
                                                __BRIDGE_INVOKE_KEY__: 'not-the-key' }));
      }
    }
    window.slots = slots;
    return true;
  })())JS"), "true");
  // Silence cannot be waited for as an event, so the test allows a fixed time in which a wrong
  // answer would have arrived.
  std::this_thread::sleep_for(1500ms);
  // The HTTP request stays unanswered too: no status reaches the page.
  EXPECT_EQ(eval_text(view, "[window.settled, window.slots.every((id) => typeof window['_' + id] === 'function')]"),
            "[[],true]");
}

// Fixes what a page can observe of the bridge: property attributes, values, address conversion,
// callback slots and the absence of the key.
TEST_F(BridgeOriginTest, PageVisiblePropertiesAndValues) {
  View& view = open_page(origins[1], page("properties"));
  // Each entry lists writable, enumerable and configurable in that order. Three times false means
  // that a page script cannot assign over the property, redefine or delete it, nor meet it when
  // enumerating.
  const std::string attributes = eval_text(view, R"JS((() => {
    const describe = (object, name) => {
      const d = Object.getOwnPropertyDescriptor(object, name);
      return d ? [name, d.writable, d.enumerable, d.configurable].join(' ') : name + ' missing';
    };
    const bridge = window.__BRIDGE_INTERNALS__;
    return [describe(window, '__BRIDGE_INTERNALS__'), describe(window, 'isBridge'),
            ...['postMessage', 'metadata', '__BRIDGE_PATTERN__', 'ipc', 'convertFileSrc', 'transformCallback',
                'invoke'].map((name) => describe(bridge, name)),
            describe(window, '__internal_unstable_listeners_function_id__')];
  })())JS");
  EXPECT_EQ(attributes,
            R"(["__BRIDGE_INTERNALS__ false false false","isBridge false false false",)"
            R"("postMessage false false false","metadata false false false","__BRIDGE_PATTERN__ false false false",)"
            R"("ipc false false false","convertFileSrc false false false","transformCallback false false false",)"
            R"("invoke false false false","__internal_unstable_listeners_function_id__ false false false"])");

  // The label is generated for each view when the test gives none, so the expected metadata is
  // built from it.
  const std::string label = view.label();
  EXPECT_EQ(eval_text(view, "[window.isBridge, window.__BRIDGE_INTERNALS__.metadata]"),
            R"([true,{"currentWindow":{"label":")" + label + R"("},"currentWebview":{"label":")" + label + R"("}}])");
  // A read-only property still lets the object behind it be changed, hence the separate check that
  // these objects are frozen.
  EXPECT_EQ(eval_text(view, "(() => { const p = window.__BRIDGE_INTERNALS__.__BRIDGE_PATTERN__; "
                            "return [p, Object.isFrozen(p), Object.isFrozen(window.__BRIDGE_INTERNALS__.ipc)]; })()"),
            R"([{"pattern":"brownfield"},true,true])");
  // The whole path is encoded as one segment, so the slash in "a b/c" becomes %2F and the space
  // %20. Without a second argument the protocol is "asset".
  EXPECT_EQ(eval_text(view, "[window.__BRIDGE_INTERNALS__.convertFileSrc('a b/c', 'ipc'), "
                            "window.__BRIDGE_INTERNALS__.convertFileSrc('x')]"),
            R"(["http://ipc.localhost/a%20b%2Fc","http://asset.localhost/x"])");
  // This is JSON text in a raw string, so the two backslashes stand for one, the Windows path
  // separator.
  EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.plugins.path"), R"({"sep":"\\","delimiter":";"})");

  // A slot registered with once removes itself; the returned value passes
  // through.
  EXPECT_EQ(eval_text(view, "(() => { const b = window.__BRIDGE_INTERNALS__; const id = b.transformCallback((x) => x + 1, true); "
                            "const d = Object.getOwnPropertyDescriptor(window, '_' + id); "
                            "return [d.writable, d.enumerable, d.configurable, window['_' + id](1), '_' + id in window]; })()"),
            "[false,false,true,2,false]");

  // The key is in no global and in no function's source text.
  const std::string search = eval_text(view, R"JS((() => {
    const key = )JS" + json::quote(test_invoke_key) + R"JS(;
    const bridge = window.__BRIDGE_INTERNALS__;
    const found = [];
    for (const name of Object.getOwnPropertyNames(window)) {
      try {
        const value = window[name];
        if (typeof value === 'string' && value.includes(key)) found.push(name);
        if (typeof value === 'function' && String(value).includes(key)) found.push(name);
      } catch (e) {}
    }
    for (const name of Object.getOwnPropertyNames(bridge)) {
      if (String(bridge[name]).includes(key) || String(JSON.stringify(bridge[name])).includes(key)) found.push(name);
    }
    return found;
  })())JS");
  // A function's source text shows the names it closes over but not their values, so a key held in
  // a closure leaves this list empty while one written into the source would appear.
  EXPECT_EQ(search, "[]");
}

// The first slot uses one draw and the second uses three, 7, 7 and 8, which empties the list
// exactly. Calling both slots afterwards shows that the first callback was not overwritten. The
// real random function is put back before the page goes on.
TEST_F(BridgeOriginTest, AnIdWhoseSlotIsTakenIsDrawnAgain) {
  View& view = open_page(origins[0], page("ids"));
  // The random source gives 7 three times, then 8: the second slot may not
  // take 7 again while the first holds it.
  EXPECT_EQ(eval_text(view, R"JS((() => {
    const draws = [7, 7, 7, 8];
    const real = Crypto.prototype.getRandomValues;
    Crypto.prototype.getRandomValues = function (array) { array[0] = draws.shift(); return array; };
    const bridge = window.__BRIDGE_INTERNALS__;
    const first = bridge.transformCallback((x) => 'first ' + x, true);
    const second = bridge.transformCallback((x) => 'second ' + x, true);
    Crypto.prototype.getRandomValues = real;
    return [first, second, window['_' + first](1), window['_' + second](2)];
  })())JS"),
            R"([7,8,"first 1","second 2"])");
}

// Passes values that look like markup or script through every place where the host writes page
// data back, for both origins and both transports.
TEST_F(BridgeOriginTest, NothingAPageSendsBecomesScript) {
  const std::string values = hostile_values_array();
  for (const bool blocked : {false, true}) {
    for (const auto& origin : origins) {
      SCOPED_TRACE(std::string(origin.name) + (blocked ? " web messages" : " custom scheme"));
      // The padding of 11000 characters takes the echoed value over the 10240 limit, so on web
      // messages it goes through the quoting for JSON.parse. The values stand there both as
      // members and as keys.
      View& view = open_page(origin, blocked ? blocked_page("hostile") : page("hostile"));
      // Each value through greet, as an error text (it names the key), and
      // echoed back inside a structured value long enough for JSON.parse.
      const std::string outcome = eval_text(view, R"JS((async () => {
        const bridge = window.__BRIDGE_INTERNALS__;
        const values = )JS" + values + R"JS(;
        const failures = [];
        for (const value of values) {
          const greeting = await bridge.invoke('greet', { name: value });
          if (greeting !== "Hello, " + value + "! You've been greeted from Native!") failures.push('greet ' + value);
          try {
            await bridge.invoke('greet', { [value]: 1 });
          } catch (error) {
            if (!error.endsWith('missing required key name')) failures.push('error ' + value);
          }
          const long = { padding: 'p'.repeat(11000), values: [value, { [value]: value }] };
          const echoed = await bridge.invoke('plugin:test|echo', long);
          if (JSON.stringify(echoed) !== JSON.stringify(long)) failures.push('echo ' + value);
        }
        // A lone surrogate is not valid JSON text for the host: the custom
        // scheme rejects the call, a web message only gets a console error
        // and the call stays pending. Either way nothing runs.
        const lone = bridge.invoke('greet', { name: 'lone \ud800 surrogate' }).catch(() => {});
        await Promise.race([lone, new Promise((resolve) => setTimeout(resolve, 300))]);
        return [failures, typeof window.__pwned];
      })())JS");
      // An empty failures list means that each value came back unchanged, and "undefined" means
      // that nothing sent by the page ran and set the marker.
      EXPECT_EQ(outcome, R"([[],"undefined"])");
    }
  }
}

// Presses the mouse on several elements and checks twice: whether the page script claimed the
// event, and which commands reached the host.
TEST_F(BridgeOriginTest, DragRegionStartsDraggingOrTogglesMaximize) {
  View& view = open_page(origins[0], page(R"(<div id="handle" data-bridge-drag-region><span id="child">c</span></div>)"
                                          R"(<div id="off" data-bridge-drag-region="false"></div>)"
                                          R"(<div id="empty" data-bridge-drag-region=""></div>)"));
  // dispatchEvent returns false when a handler cancels the event, so true marks a press that was
  // ignored: a region switched off with "false", the right button, a third click, and a child
  // without the attribute itself. A single click on the handle and a double click on the region
  // with an empty attribute are claimed.
  EXPECT_EQ(eval_text(view, R"JS((() => {
    const press = (id, button, detail) => document.getElementById(id).dispatchEvent(
        new MouseEvent('mousedown', { button, detail, bubbles: true, cancelable: true }));
    return [press('off', 0, 1), press('handle', 2, 1), press('handle', 0, 3), press('child', 0, 1),
            press('handle', 0, 1), press('empty', 0, 2)];
  })())JS"),
            "[true,true,true,true,false,false]");
  // The toggle comes from the last press, so it is awaited first with the default timeout; after
  // that a short wait is enough for each command below.
  ASSERT_TRUE(view.wait_for_ipc([](const http::Request& r) { return r.uri.ends_with("internal_toggle_maximize"); }));
  std::vector<std::string> commands;
  for (const char* command : {"start_dragging", "internal_toggle_maximize"}) {
    if (view.wait_for_ipc([&](const http::Request& r) { return r.method == "POST" && r.uri.ends_with(command); },
                          100ms)) {
      commands.emplace_back(command);
    }
  }
  // The order here is that of the loop above, not of arrival. The comparison shows that both
  // commands were sent, not which came first.
  EXPECT_EQ(commands, (std::vector<std::string>{"start_dragging", "internal_toggle_maximize"}));
}

}  // namespace
}  // namespace corvanel::e2e
