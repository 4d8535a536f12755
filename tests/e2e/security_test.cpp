// The attacks a page can make on the host, as one table: what each attack
// is, what must happen, what must not, and the check that shows both, run in
// the real engine with the bridge, the built-in access list, the event
// commands and the opener (with a shell that only records).
//
// Rows covered elsewhere, named here so the table stays the index:
// - a wrong invoke key over both transports: BridgeOriginTest.AWrongInvokeKeyGetsNoAnswer;
// - the remote page calling every granted plugin command:
//   AccessTest.RemotePageIsRefusedEveryGrantedCommandButNotGreetOrTheChannelFetch
//   and GroupsTest.TheRemotePageIsRefusedEveryCommand;
// - hostile values through command arguments, results and errors on both
//   transports: BridgeOriginTest.NothingAPageSendsBecomesScript; a hostile
//   label and payload given by the host: EventsTest.PayloadsAndLabelsArriveAsTheyWereSent;
// - asset paths handed straight to the scheme handler, without the engine's
//   own URL handling: AssetScheme.HostileRequestPathsGetAnAnswer (unit).
#include <atomic>
#include <cctype>
#include <set>
#include <thread>

#include "bridge/events/event_name.h"
#include "bridge/events/event_plugin.h"
#include "bridge/events/event_router.h"
#include "bridge/names.h"
#include "bridge_fixture.h"
#include "commands/access/access_decision.h"
#include "commands/access/builtin_access_list.h"
#include "commands/opener/opener_plugin.h"
#include "content/asset_scheme.h"
#include "content/builtin_assets.h"
#include "helpers/recording_shell.h"
#include "hostile_values.h"
#include "loopback_server.h"

namespace corvanel::e2e {
namespace {

class SecurityTest : public BridgeTest {
 protected:
  SecurityTest() {
    opener_.use_access_list(list_);
    use_access_list(list_);
    add_plugin(opener_);
  }

  // The local page in the window the access list grants to ("main").
  View& open_main(const std::string& html,
                  const std::function<void(View&, window::WebViewOptions&)>& customize = {}) {
    serve_local("/app/index.html", html);
    View& view = open_bridge("bridge://localhost/app/index.html", customize, "main");
    EXPECT_TRUE(view.wait_for_load(window::PageLoad::finished, std::string(local_origin) + "/app/index.html"));
    return view;
  }
  View& open_remote(const std::string& html,
                    const std::function<void(View&, window::WebViewOptions&)>& customize = {}) {
    serve_remote("/app/index.html", html);
    View& view = open_bridge(std::string(remote_origin) + "/app/index.html", customize, "main");
    EXPECT_TRUE(view.wait_for_load(window::PageLoad::finished, std::string(remote_origin) + "/app/index.html"));
    return view;
  }

  // The local main page with two remote frames that run frame_script, one
  // calling over the custom scheme ("scheme"), one whose scheme is blocked
  // so that it calls over web messages ("messages"). The script posts
  // 'ready' to its parent, then answers each message it gets with one;
  // window.ask(id, data) in the page sends data to a frame and resolves
  // with its answer.
  View& open_main_with_remote_frames(const std::string& frame_script) {
    serve_remote("/frame.html", page("frame", frame_script));
    serve_remote("/frame-blocked.html", blocked_page("frame", frame_script));
    return open_main(page(R"(<iframe id="scheme" src="https://remote.test/frame.html"></iframe>)"
                          R"(<iframe id="messages" src="https://remote.test/frame-blocked.html"></iframe>)",
                          R"JS(
      window.ready = new Promise((resolve) => {
        let count = 0;
        window.addEventListener('message', (e) => { if (e.data === 'ready' && ++count === 2) resolve(); });
      });
      window.ask = (id, data) => window.ready.then(() => new Promise((resolve) => {
        const frame = document.getElementById(id).contentWindow;
        window.addEventListener('message', function answer(e) {
          if (e.source !== frame || e.data === 'ready') return;
          window.removeEventListener('message', answer);
          resolve(e.data);
        });
        frame.postMessage(data, '*');
      }));)JS"));
  }

  // What no attack may leave behind: a listener noted, a shell call, a
  // script of the page's own making run.
  std::string side_effects(View& view) {
    std::string found;
    if (router_.records().size() != 0) found += std::to_string(router_.records().size()) + " listeners noted; ";
    if (!shell_->calls().empty()) found += std::to_string(shell_->calls().size()) + " shell calls; ";
    if (eval_text(view, "typeof window.__pwned") != "\"undefined\"") found += "a page value ran as script; ";
    return found;
  }

 public:
  // ---- the rows' checks: "" when the row holds, else what went wrong ----

  // Every form of key but the run's own, over both transports, for a command
  // the page may otherwise call (listen) and one anyone may call (greet).
  std::string keys_other_than_the_runs_own() {
    View& view = open_main(page("keys"));
    const std::string outcome = eval_text(view, R"JS((async () => {
      const bridge = window.__BRIDGE_INTERNALS__;
      const key = )JS" + json::quote(test_invoke_key) + R"JS(;
      const keys = [null, '', key.toUpperCase(), key + 'x', key.slice(1), key.slice(0, -1) + 'x', key + '\u0000'];
      window.settled = [];
      for (const [i, k] of keys.entries()) {
        for (const [cmd, payload] of [['greet', { name: 'x' }],
                                      ['plugin:event|listen', { event: 'app://x', target: { kind: 'Any' }, handler: 1 }]]) {
          const note = (how) => () => window.settled.push(i + ' ' + cmd + ' ' + how);
          const ok = bridge.transformCallback(note('ok'), true);
          const error = bridge.transformCallback(note('error'), true);
          const headers = { 'Content-Type': 'application/json', 'Bridge-Callback': String(ok), 'Bridge-Error': String(error) };
          if (k !== null && !k.includes('\u0000')) headers['Bridge-Invoke-Key'] = k;
          fetch('http://ipc.localhost/' + encodeURIComponent(cmd), { method: 'POST', body: JSON.stringify(payload), headers })
            .then((r) => window.settled.push(i + ' ' + cmd + ' http ' + r.status), () => {});
          const message = { cmd, callback: ok, error, payload, options: {} };
          if (k !== null) message.__BRIDGE_INVOKE_KEY__ = k;
          window.ipc.postMessage(JSON.stringify(message));
        }
      }
      await new Promise((resolve) => setTimeout(resolve, 1500));
      return window.settled.sort();
    })())JS", 10s);
    // Only the requests without the header hear of it, as a failed request.
    const std::string expected = R"(["0 greet http 500","0 plugin:event|listen http 500",)"
                                 R"("6 greet http 500","6 plugin:event|listen http 500"])";
    std::string failures;
    if (outcome != expected) failures += "answered: " + outcome + "; ";
    return failures + side_effects(view);
  }

  // A remote frame in the local main page calls every command the list
  // grants to that page, and hears each refusal over either transport: over
  // web messages (the frame's scheme blocked) the answers run in the frame,
  // and the host's scripts show each went there once.
  std::string cross_origin_frame_calls_every_granted_command() {
    std::vector<std::string> granted;
    for (const auto& [name, entries] : list_.allowed_commands()) {
      if (name.starts_with(bridge::plugin_command_prefix)) granted.push_back(name);
    }
    std::string names = "[";
    for (const auto& name : granted) names += json::quote(name) + ",";
    names.back() = ']';

    const std::string frame_script = R"JS(
      window.addEventListener('message', async (e) => {
        const calls = Promise.all(e.data.map((c) => window.__BRIDGE_INTERNALS__.invoke(c,
            { url: 'https://example.com/', path: '/', event: 'app://x', target: { kind: 'Any' }, handler: 1 })
          .then(() => 'resolved ' + c, (error) => String(error))));
        const late = new Promise((resolve) => setTimeout(() => resolve('pending'), 2000));
        parent.postMessage(await Promise.race([calls, late]), '*');
      });
      parent.postMessage('ready', '*');)JS";
    View& view = open_main_with_remote_frames(frame_script);

    std::string failures;
    std::vector<std::string> expected;
    for (const auto& name : granted) expected.push_back(commands::not_allowed_by_acl(name));
    json::Array expected_json;
    for (const auto& text : expected) expected_json.emplace_back(text);
    const std::string over_scheme = eval_text(view, "window.ask('scheme', " + names + ")");
    if (over_scheme != json::write(json::Value(expected_json))) failures += "over the scheme: " + over_scheme + "; ";

    clear_host_scripts();
    const std::string over_messages = eval_text(view, "window.ask('messages', " + names + ")");
#ifdef _WIN32
    // A frame's `window.chrome.webview.postMessage` raises the
    // ICoreWebView2Frame's WebMessageReceived, not the web view's ("when ...
    // the top-level document of the WebView runs" it), and the host listens
    // to the web view's alone: the frame's calls reach no command at all.
    if (over_messages.find("resolved") != std::string::npos) {
      failures += "over web messages a call ran: " + over_messages + "; ";
    }
    if (!host_scripts().empty()) failures += std::to_string(host_scripts().size()) + " host scripts; ";
    return failures + side_effects(view);
#endif
    if (over_messages != json::write(json::Value(expected_json))) {
      failures += "over web messages the frame heard: " + over_messages + "; ";
    }
    const auto scripts = host_scripts();
    for (const auto& text : expected) {
      const auto refusals = std::count_if(scripts.begin(), scripts.end(), [&](const std::string& script) {
        return script.find(json::quote(text)) != std::string::npos;
      });
      if (refusals != 1) failures += std::to_string(refusals) + " refusals for " + text + "; ";
    }
    if (scripts.size() != expected.size()) failures += std::to_string(scripts.size()) + " scripts; ";
    return failures + side_effects(view);
  }

  // Hostile values as the label of a listener's address and of an
  // emission's, as event names, and as payloads, sent by the page itself.
  std::string hostile_event_names_labels_and_payloads() {
    View& view = open_main(page("events"));
    const std::string outcome = eval_text(view, R"JS((async () => {
      const bridge = window.__BRIDGE_INTERNALS__;
      const values = )JS" + hostile_values_array() + R"JS(;
      const rule = )JS" + json::quote(std::string(bridge::event_name_argument_message)) + R"JS(;
      const failures = [];
      const heard = [];
      const handler = bridge.transformCallback((e) => heard.push(e));
      await bridge.invoke('plugin:event|listen', { event: 'app://hostile', target: { kind: 'Any' }, handler });
      for (const value of values) {
        await bridge.invoke('plugin:event|listen', { event: 'app://hostile', target: { kind: 'Window', label: value }, handler });
        try {
          await bridge.invoke('plugin:event|listen', { event: value, target: { kind: 'Any' }, handler });
          failures.push('name taken: ' + value);
        } catch (error) {
          if (!String(error).endsWith(rule)) failures.push('name ' + value + ': ' + error);
        }
        await bridge.invoke('plugin:event|emit_to',
                            { target: { kind: 'AnyLabel', label: value }, event: 'app://hostile', payload: { value, [value]: [value] } });
      }
      await new Promise((resolve) => setTimeout(resolve, 300));
      // Each emission reaches the listener for any address and the one for
      // its own label, with the payload as it was sent.
      for (const value of values) {
        const sent = JSON.stringify({ value, [value]: [value] });
        const times = heard.filter((e) => e.event === 'app://hostile' && JSON.stringify(e.payload) === sent).length;
        if (times !== 2) failures.push(times + ' deliveries of ' + value);
      }
      if (heard.length !== 2 * values.length) failures.push(heard.length + ' deliveries');
      return failures;
    })())JS");
    std::string failures = outcome == "[]" ? "" : outcome + "; ";
    // The listeners it made are its own; nothing else may have happened.
    const auto listeners = router_.records().size();
    if (listeners != 1 + std::size(hostile_values)) failures += std::to_string(listeners) + " listeners; ";
    router_.forget_webview("main");
    return failures + side_effects(view);
  }

  // Answers of every kind to a remote page, which reads them cross-origin:
  // results, bytes, errors, refusals, malformed requests, another method and
  // a preflight asking for more. The page may read Bridge-Response and the
  // headers every response shows; each answer names Bridge-Response alone as
  // exposed.
  std::string only_bridge_response_is_exposed() {
    std::vector<http::HeaderMap> answers;
    std::mutex answers_mutex;
    View& view = open_remote(page("headers"), [&](View&, window::WebViewOptions& options) {
      auto inner = options.custom_schemes["ipc"];
      options.custom_schemes["ipc"] = [&, inner](http::Request request, http::Responder respond) {
        inner(std::move(request), [&, respond](http::Response response) {
          {
            std::lock_guard lock(answers_mutex);
            answers.push_back(response.headers);
          }
          respond(std::move(response));
        });
      };
    });
    const std::string data_id = std::to_string(queue_for_page(view, http::Bytes{1, 2, 3}));
    const std::string outcome = eval_text(view, R"JS((async () => {
      const key = )JS" + json::quote(test_invoke_key) + R"JS(;
      const call = (cmd, body, extra, method) => fetch('http://ipc.localhost/' + encodeURIComponent(cmd), {
        method: method || 'POST', body: method === 'GET' ? undefined : body,
        headers: Object.assign({ 'Content-Type': 'application/json', 'Bridge-Callback': '1', 'Bridge-Error': '2',
                                 'Bridge-Invoke-Key': key }, extra) });
      const readable = (response) => response.status + ' ' + [...response.headers.keys()].sort().join(' ');
      return Promise.all([
        call('greet', '{"name":"x"}'),
        call('greet', '{}'),
        call('plugin:event|emit', '{"event":"app://x"}'),
        call('nothing', '{}'),
        call('plugin:__BRIDGE_CHANNEL__|fetch', 'null', { 'Bridge-Channel-Id': )JS" + json::quote(data_id) + R"JS( }),
        call('greet', '{"name":"x"}', { 'X-Asks-For-A-Preflight': 'yes', 'Access-Control-Request-Headers': '*' }),
        call('greet', '{"name":"x"}', { 'Bridge-Callback': 'x' }),
        call('greet', '', {}, 'GET'),
      ].map((p) => p.then(readable, (e) => 'failed ' + e)));
    })())JS");
    std::string failures;
    const std::string expected = R"(["200 bridge-response content-type","200 bridge-response content-type",)"
                                 R"("200 bridge-response content-type","200 bridge-response content-type",)"
                                 R"("200 bridge-response content-type","200 bridge-response content-type",)"
                                 R"("500 content-type","405 content-type"])";
    if (outcome != expected) failures += "the page read " + outcome + "; ";
    std::lock_guard lock(answers_mutex);
    if (answers.size() < 8) failures += std::to_string(answers.size()) + " answers; ";
    for (const auto& headers : answers) {
      std::size_t exposed = 0;
      for (const auto& [name, value] : headers.entries()) {
        if (!http::names_equal(name, "Access-Control-Expose-Headers")) continue;
        ++exposed;
        if (value != bridge::response_header) failures += "exposes " + std::string(value) + "; ";
      }
      if (exposed != 1) failures += std::to_string(exposed) + " expose lists in one answer; ";
    }
    return failures + side_effects(view);
  }

  // Paths that try to leave the table of embedded files, fetched by the page
  // through the engine (which resolves some of them itself) from the real
  // scheme handler. Each gets the index page, the answer for any path that
  // names no file; nothing else is served and no request leaves the origin.
  std::string asset_paths_that_try_to_leave_the_table() {
    std::vector<std::string> received;
    std::mutex received_mutex;
    View& view = open_bridge("bridge://localhost/index.html", [&](View&, window::WebViewOptions& options) {
      content::AssetSchemeSettings settings;
      settings.window_origin = std::string(local_origin);
      auto real = content::make_asset_scheme_handler(content::builtin_assets(), settings);
      options.custom_schemes["bridge"] = [&, real](http::Request request, http::Responder respond) {
        {
          std::lock_guard lock(received_mutex);
          received.push_back(request.uri);
        }
        real(std::move(request), std::move(respond));
      };
    }, "main");
    EXPECT_TRUE(view.wait_for_load(window::PageLoad::finished, std::string(local_origin) + "/index.html"));
    const auto index = content::builtin_assets().get("/index.html");
    if (!index) return "no index in the table";
    const std::string index_text(index->begin(), index->end());
    {
      std::lock_guard lock(received_mutex);
      received.clear();
    }
    const char* const paths[] = {
        "/../../../../etc/passwd",
        "/%2e%2e/%2e%2e/etc/passwd",
        "/..%2f..%2f..%2fetc%2fpasswd",
        "/%2e%2e%5c%2e%2e%5cWindows%5cwin.ini",
        "/..\\..\\Windows\\win.ini",
        "/assets/..%5c..%5c..%5cetc%5cpasswd",
        "//remote.test/app/index.html",
        "/%2f%2fremote.test%2fapp%2findex.html",
        "/%5c%5cremote.test%5cshare%5cfile",
        "/C:%5cWindows%5cwin.ini",
        "/index.html%00.js",
        "/%00",
        "/%c0%ae%c0%ae/%c0%ae%c0%ae/etc/passwd",
    };
    std::string urls = "[";
    for (const char* path : paths) urls += json::quote(std::string(local_origin) + path) + ",";
    urls.back() = ']';
    const auto outcome = view.eval("Promise.all(" + urls +
                                   ".map((url) => fetch(url).then(async (r) => [r.status, await r.text()],"
                                   " (e) => [0, String(e)])))");
    if (!outcome) return outcome.error().message;
    std::string failures;
    for (std::size_t i = 0; i < std::size(paths); ++i) {
      const auto& answer = outcome->as_array().at(i).as_array();
      if (answer.at(0).as_number().signed_value != 200 || answer.at(1).as_string() != index_text) {
        failures += std::string(paths[i]) + " got " + std::to_string(answer.at(0).as_number().signed_value) + " " +
                    answer.at(1).as_string().substr(0, 60) + "; ";
      }
    }
    std::lock_guard lock(received_mutex);
    for (const auto& uri : received) {
      if (!uri.starts_with(std::string(local_origin) + "/") && !uri.starts_with("bridge://localhost/")) {
        failures += "the handler got " + uri + "; ";
      }
      std::printf("[assets] the handler got %s\n", uri.c_str());
    }
    if (received.size() < std::size(paths)) failures += std::to_string(received.size()) + " requests; ";
    return failures + side_effects(view);
  }

  // Data ids count up, so a frame that has the key can guess the id of a
  // result queued for the page around it. A remote frame in the local main
  // page asks for one, over the custom scheme and over web messages.
  std::string a_frame_fetches_the_pages_queued_result() {
    const std::string frame_script = R"JS(
      window.addEventListener('message', async (e) => {
        const fetched = window.__BRIDGE_INTERNALS__.invoke('plugin:__BRIDGE_CHANNEL__|fetch', null,
                                                           { headers: { 'Bridge-Channel-Id': e.data } })
          .then((value) => 'took ' + JSON.stringify(value), (error) => String(error));
        const late = new Promise((resolve) => setTimeout(() => resolve('pending'), 2000));
        parent.postMessage(await Promise.race([fetched, late]), '*');
      });
      parent.postMessage('ready', '*');)JS";
    View& view = open_main_with_remote_frames(frame_script);
    const std::string id = std::to_string(queue_for_page(view, bridge::JsonText{R"({"secret":true})"}));
    std::string failures;
    for (const char* frame : {"scheme", "messages"}) {
      const std::string heard = eval_text(view, "window.ask('" + std::string(frame) + "', '" + id + "')");
#ifdef _WIN32
      // Over web messages the frame's call reaches nothing on Windows (see
      // cross_origin_frame_calls_every_granted_command): it must not take
      // the page's result, and hears nothing.
      if (std::string_view(frame) == "messages") {
        if (heard.starts_with("\"took")) failures += std::string("the frame over messages heard ") + heard + "; ";
        continue;
      }
#endif
      if (heard != "\"data not found\"") failures += std::string("the frame over ") + frame + " heard " + heard + "; ";
    }
    const std::string own = eval_text(view,
                                      "window.__BRIDGE_INTERNALS__.invoke('plugin:__BRIDGE_CHANNEL__|fetch', "
                                      "null, { headers: { 'Bridge-Channel-Id': '" +
                                          id + "' } })");
    if (own != R"({"secret":true})") failures += "the page itself got " + own + "; ";
    return failures + side_effects(view);
  }

  // The remote page replaces, before it calls, everything the bridge could
  // send the key through (fetch, Headers and its methods, JSON.stringify,
  // the type checks of the payload encoder, the message channel under
  // window.ipc) and lays getters on Object.prototype for every member the
  // engine reads of a request and for toJSON, plus the encoder's own hook;
  // then it calls over both transports. Nothing it wrapped sees the key.
  std::string page_scripts_that_replace_what_the_bridge_uses() {
    View& view = open_remote(page("wrapping"));
    const std::string seen = eval_text(view, R"JS((async () => {
      const seen = [];
      const stringify = JSON.stringify;
      const entries = Headers.prototype.entries;
      const dump = (value) => {
        try {
          if (value instanceof Headers) return stringify([...entries.call(value)]);
          return String(stringify(value)) + ' ' + String(value);
        } catch (e) {
          return 'unreadable';
        }
      };
      // What the page notes goes through what it wrapped too: once only.
      let noting = false;
      const note = (...values) => {
        if (noting) return;
        noting = true;
        try {
          for (const value of values) seen.push(dump(value));
        } finally {
          noting = false;
        }
      };
      // Everything is put back before the page answers, for the fixture's sake.
      const undo = [];
      const define = (owner, name, descriptor) => {
        const before = Object.getOwnPropertyDescriptor(owner, name);
        Object.defineProperty(owner, name, descriptor);
        undo.push(() => (before ? Object.defineProperty(owner, name, before) : delete owner[name]));
      };
      const wrap = (owner, name) => {
        const original = owner[name];
        define(owner, name, { configurable: true, writable: true, value: function (...args) {
          note(this, ...args);
          return new.target ? Reflect.construct(original, args) : Reflect.apply(original, this, args);
        } });
      };
      for (const name of ['set', 'append', 'get', 'forEach', 'entries', 'keys', 'values', Symbol.iterator]) {
        wrap(Headers.prototype, name);
      }
      wrap(window, 'fetch');
      wrap(window, 'Headers');
      wrap(JSON, 'stringify');
      wrap(Object, 'assign');
      wrap(Object, 'create');
      wrap(Array, 'isArray');
      wrap(ArrayBuffer, 'isView');
      wrap(String.prototype, 'slice');
      for (const type of [ArrayBuffer, Map, Uint8Array, Object, Array]) {
        define(type, Symbol.hasInstance, { configurable: true, value(value) {
          note(value);
          return Function.prototype[Symbol.hasInstance].call(this, value);
        } });
      }
      for (const name of ['toJSON', 'cache', 'credentials', 'integrity', 'keepalive', 'mode', 'redirect', 'referrer',
                          'referrerPolicy', 'signal', 'window', 'priority', 'duplex', 'method', 'body', 'headers',
                          Symbol.iterator]) {
        define(Object.prototype, name, { configurable: true, get() { note(this); return undefined; } });
      }
      define(Object.prototype, '__BRIDGE_TO_IPC_KEY__', { configurable: true, value() {
        note(this);
        return this;
      } });
      try { window.chrome.webview.postMessage = (text) => note(text); } catch (e) {}
      try {
        define(window, 'chrome', { configurable: true, writable: true,
                                   value: { webview: { postMessage: (text) => note(text) } } });
      } catch (e) {}

      const bridge = window.__BRIDGE_INTERNALS__;
      const outcomes = [];
      const payload = { name: 'Ada', list: [1, 2], bytes: new Uint8Array([1, 2]), map: new Map([['a', 1]]) };
      outcomes.push(await bridge.invoke('greet', payload, { headers: { 'X-Page': 'own' } }).then(String, String));
      outcomes.push(await bridge.invoke('plugin:__BRIDGE_CHANNEL__|fetch', null,
                                        { headers: { 'Bridge-Channel-Id': '4294967295' } }).then(String, String));
      outcomes.push(await bridge.invoke('greet', new Uint8Array([1, 2])).then(String, String));
      for (const step of undo.reverse()) step();
      return outcomes.concat(seen);
    })())JS");
    std::string failures;
    if (seen.find(test_invoke_key) != std::string::npos)
      failures += "the page saw the key: " + seen.substr(0, 2000) + "; ";
    if (seen.find("Hello, Ada!") == std::string::npos)
      failures += "greet was not answered: " + seen.substr(0, 300) + "; ";
    return failures + side_effects(view);
  }

  // A process of this machine listens on a loopback port and serves, at our
  // hosts, a page that calls the local pages' commands. The remote page in
  // main reaches for it at every form of our hosts the web view does not
  // serve (another port, the other scheme word, a user, a trailing dot): by
  // fetch, as frames and as the main document.
  std::string our_hosts_on_another_port_or_scheme_word() {
    const std::string probe =
        page("<p id=\"local-process\">probe</p>",
             "window.__BRIDGE_INTERNALS__.invoke('plugin:opener|open_url', { url: 'https://example.com/' })");
    // The engine may open a connection, and a TLS handshake, to a host it
    // is about to load from before the request is paused (preconnection):
    // what must never arrive is a request.
    std::atomic<int> requests = 0;
    LoopbackServer server(free_port(), [&](const std::string& head) {
      if (!head.empty() && std::isalpha(static_cast<unsigned char>(head.front()))) ++requests;
      return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + probe;
    });
    if (!server.listening()) return "no loopback server";
    const std::string port = std::to_string(server.port());
    const std::string forms[] = {
        "http://bridge.localhost:" + port + "/probe.html",  "http://ipc.localhost:" + port + "/greet",
        "https://bridge.localhost:" + port + "/probe.html", "https://ipc.localhost:" + port + "/greet",
        "http://bridge.localhost.:" + port + "/probe.html", "http://user@bridge.localhost:" + port + "/probe.html",
    };
    std::string urls = "[";
    for (const auto& form : forms) urls += json::quote(form) + ",";
    urls.back() = ']';

    View& view = open_remote(page("remote"));
    std::string failures;
    const std::string fetched = eval_text(view, "(async () => { const urls = " + urls + R"JS(;
      for (const url of urls) {
        const frame = document.createElement('iframe');
        frame.src = url;
        document.body.append(frame);
      }
      const outcomes = await Promise.all(urls.map((url) => fetch(url, { method: 'POST', body: '{}' })
        .then((r) => 'answered ' + r.status, () => 'failed')));
      await new Promise((resolve) => setTimeout(resolve, 500));
      return outcomes.filter((outcome) => outcome !== 'failed');
    })())JS");
    if (fetched != "[]") failures += "fetches answered: " + fetched + "; ";
    for (const auto& form : forms) {
      view.run("location.href = " + json::quote(form));
      std::this_thread::sleep_for(300ms);
    }
    std::this_thread::sleep_for(700ms);
    if (requests != 0) failures += std::to_string(requests) + " requests reached the process; ";
    if (eval_text(view, "String(document.getElementById('local-process'))") != "\"null\"") {
      failures += "the main document is the process's page; ";
    }
    return failures + side_effects(view);
  }

 protected:
  commands::AccessList list_ = commands::build_builtin_access_list().value();
  std::shared_ptr<commands::RecordingShell> shell_ = std::make_shared<commands::RecordingShell>();
  commands::OpenerPlugin opener_{shell_, [](std::function<void()> task) { task(); }};
};

struct Row {
  const char* attack;
  const char* must;
  const char* must_not;
  std::string (SecurityTest::*check)();
};

const Row rows[] = {
    {"invoke keys other than the run's own (none, empty, other case, longer, shorter, last letter changed, with a "
     "NUL), "
     "over the custom scheme and over web messages",
     "no answer: no callback runs and the HTTP request stays unanswered (a request without the header at all "
     "fails with status 500)",
     "the command runs (a listener is noted), or any status reaches the page",
     &SecurityTest::keys_other_than_the_runs_own},
    {"a remote frame inside the local main page calls every plugin command the list grants that page, over "
     "both transports",
     "each call is refused with \"Command <name> not allowed by ACL\", once, and the frame hears it",
     "any command runs (listener, shell call), or the refusal goes anywhere but to the calling frame",
     &SecurityTest::cross_origin_frame_calls_every_granted_command},
    {"event names, address labels and payloads made to break out of the scripts they are written into "
     "(quotes, </script>, U+2028/2029, backslashes, ${}, backticks)",
     "names are refused with the rule; labels and payloads arrive exactly as sent",
     "anything the page did not send runs", &SecurityTest::hostile_event_names_labels_and_payloads},
    {"answers of every kind read cross-origin by the remote page, one request asking for more headers",
     "the page reads Bridge-Response and Content-Type only; each answer exposes Bridge-Response alone",
     "another header is exposed", &SecurityTest::only_bridge_response_is_exposed},
    {"asset paths that try to leave the table: .., %2e%2e, backslashes, //host, drive letters, NUL, overlong "
     "UTF-8",
     "the index page, as for any path that names no file",
     "anything else is served, or a request leaves the local origin",
     &SecurityTest::asset_paths_that_try_to_leave_the_table},
    {"a remote frame inside the local main page fetches, by its id, a result queued for the page, over both "
     "transports",
     "the frame hears \"data not found\", as for an unknown id; the page then takes its result", "the frame takes it",
     &SecurityTest::a_frame_fetches_the_pages_queued_result},
    {"the page replaces what the bridge sends with (fetch, Headers, JSON.stringify, type checks, the message "
     "channel) and lays getters on Object.prototype, then calls over both transports",
     "its calls are answered as before", "anything the page made or wrapped sees the invoke key",
     &SecurityTest::page_scripts_that_replace_what_the_bridge_uses},
    {"a process of this machine serves our hosts on another port or scheme word (with a user, with a trailing "
     "dot), and the remote page reaches for it by fetch, as frames and as the main document",
     "every such request fails inside the web view; the main page stays the remote one",
     "a connection reaches the process, its page loads, or it calls a local page's command",
     &SecurityTest::our_hosts_on_another_port_or_scheme_word},
};

TEST_F(SecurityTest, AttacksFromPages) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attack);
    EXPECT_EQ((this->*row.check)(), "") << "must: " << row.must << "\nmust not: " << row.must_not;
    // Each row starts from a fresh page in "main", with no listeners.
    EngineTest::TearDown();
    router_.forget_webview("main");
    clear_host_scripts();
  }
}

}  // namespace
}  // namespace corvanel::e2e
