// What the page bridge costs in the engine, through the host's own bridge
// wiring (HostBridge), each beside the engine layer's bare path, their rounds
// alternated in one run (host, bare, host, bare, ... after a warm-up):
//  1. the round trip of invoke('greet') over each transport, against a
//     constant answer to a fetch, or a script run straight back for a web
//     message;
//  2. 10 MB results over each path, against the engine's bare transfer of
//     the same bytes.
// The in-process dispatch has a benchmark of its own (dispatch_bench).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/callback_script.h"
#include "bridge/channel.h"
#include "bridge/channel_plugin.h"
#include "bridge/document_tracker.h"
#include "bridge/dispatch.h"
#include "bridge/events/event_router.h"
#include "bridge/ipc_scheme.h"
#include "bridge/script_set.h"
#include "bridge/web_message.h"
#include "commands/app_command_handler.h"
#include "commands/arguments.h"
#include "common/json.h"
#include "host_bridge.h"
#include "paired_runs.h"
#include "window/engine/engine_platform.h"

namespace corvanel {
namespace {

constexpr std::string_view invoke_key = "bench-key-0123456789";
constexpr std::size_t ten_megabytes = 10 * 1024 * 1024;

class Reports {
 public:
  void add(std::string text) {
    {
      std::lock_guard lock(mutex_);
      reports_.push_back(std::move(text));
    }
    changed_.notify_all();
  }
  std::optional<std::string> take(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return !reports_.empty(); })) return std::nullopt;
    std::string text = std::move(reports_.front());
    reports_.erase(reports_.begin());
    return text;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> reports_;
};

// Large results of either form, for "plugin:bench|payload".
class BenchPlugin : public Plugin {
 public:
  BenchPlugin() : bytes_(ten_megabytes) {
    for (std::size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<std::uint8_t>(i % 251);
    json_.text = "[\"" + std::string(ten_megabytes - 4, 'x') + "\"]";
  }
  std::string_view name() const override { return "bench"; }
  bool handle(bridge::Invoke& invoke) override {
    if (invoke.request.command != "payload") return false;
    auto kind = commands::decode_argument("payload", "kind", invoke.request);
    if (kind && *kind == "bytes") {
      invoke.responder.resolve_bytes(bytes_);
    } else {
      invoke.responder.resolve_json(json_.text);
    }
    return true;
  }
  const http::Bytes& bytes() const { return bytes_; }
  const std::string& json() const { return json_.text; }

 private:
  http::Bytes bytes_;
  bridge::JsonText json_;
};

constexpr std::string_view report_prefix = "\x01report:";

struct Engine {
  std::unique_ptr<window::engine::EnginePlatform> platform;
  std::thread loop;
  std::filesystem::path profile;
  Reports reports;
  BenchPlugin bench_plugin;
  bridge::ChannelDataQueue queue;
  bridge::DocumentTracker documents;
  bridge::ChannelPlugin channel_plugin{queue, documents};
  bridge::EventRouter router{[this](const std::string& label, const std::string& script) {
    return platform->evaluate_script(label, script);
  }};
  std::unique_ptr<HostBridge> host_bridge;
  std::map<std::string, std::string> pages;
  std::uint64_t bare_answers = 0;  // on the loop thread

  void on_loop(const std::function<void()>& task) {
    std::promise<void> done;
    platform->post([&] {
      task();
      done.set_value();
    });
    done.get_future().wait();
  }

  window::WebViewOptions base_options(const std::string& label) {
    window::WebViewOptions options;
    options.label = label;
    options.user_data_folder = profile.string();
    options.custom_schemes["bridge"] = [this](http::Request request, http::Responder respond) {
      http::Response response;
      const std::string path = request.uri.substr(request.uri.find('/', request.uri.find("://") + 3));
      response.headers.set("Content-Type", "text/html");
      response.body = http::to_bytes(pages.count(path) ? pages[path] : "");
      respond(std::move(response));
    };
    options.navigation_hook = [](const std::string&) { return true; };
    return options;
  }

  // A web view with the bridge installed by the host's own wiring.
  window::WebViewOptions bridged(const std::string& label) {
    window::WebViewOptions options = base_options(label);
    PageScriptInputs page;
    page.window_label = label;
    wiring().install(options, page);
    auto handle_message = std::move(options.web_message_handler);
    options.web_message_handler = [this, handle_message](const std::string& source, std::string message,
                                                         window::MessageReply reply) {
      if (message.starts_with(report_prefix)) {
        reports.add(message.substr(report_prefix.size()));
        return;
      }
      handle_message(source, std::move(message), std::move(reply));
    };
    return options;
  }

  HostBridge& wiring() {
    if (host_bridge) return *host_bridge;
    host_bridge = std::make_unique<HostBridge>(BridgeSite{
        .invoke_key = std::string(invoke_key),
        .access_decision = {},
        .find_plugin = [this](std::string_view name) -> Plugin* {
          if (name == bench_plugin.name()) return &bench_plugin;
          if (name == channel_plugin.name()) return &channel_plugin;
          return nullptr;
        },
        .command_handler = commands::AppCommandHandler{},
        .find_webview = [](const std::string& l) { return std::optional(bridge::WebViewRef{l, l}); },
        .run_in_document =
            [this](const std::string& l, bridge::DocumentTracker::Document document, std::string script,
                   const window::MessageReply& reply) {
              platform->post([this, l, document, script = std::move(script), reply]() mutable {
                if (!documents.is_current(l, document)) return;
                if (reply) {
                  reply(std::move(script));
                } else {
                  (void)platform->evaluate_script(l, script);
                }
              });
            },
        .queue = queue,
        .documents = documents,
        .events = router,
    });
    return *host_bridge;
  }

  // The engine layer alone: a constant answer to any fetch, and a reply
  // script run straight back for any web message.
  window::WebViewOptions bare(const std::string& label) {
    window::WebViewOptions options = base_options(label);
    options.custom_schemes["ipc"] = [this](http::Request request, http::Responder respond) {
      http::Response response;
      response.headers.set("Access-Control-Allow-Origin", "*");
      response.headers.set("Access-Control-Allow-Headers", "*");
      if (request.method == "POST") {
        response.headers.set("Content-Type", "application/octet-stream");
        if (request.uri.ends_with("/large")) {
          response.body = bench_plugin.bytes();
        } else {
          response.body = http::to_bytes("\"Hello, World! You've been greeted from Native!\"");
        }
      }
      respond(std::move(response));
    };
    // "large" and "greet" are answered by a script whose text is new each
    // time, as every answer of the host is (it names a fresh callback id):
    // the engine keeps compiled scripts by their text, and a text seen
    // before is run without compiling it again. "large-same" and
    // "greet-same" answer with the same text every time, for comparison.
    options.web_message_handler = [this, label](const std::string&, std::string message, window::MessageReply) {
      if (message.starts_with(report_prefix)) {
        reports.add(message.substr(report_prefix.size()));
        return;
      }
      const bool same = message.ends_with("-same");
      const std::string value = message.starts_with("large") ? "JSON.parse('" + bench_plugin.json() + "')"
                                                             : "\"Hello, World! You've been greeted from Native!\"";
      std::string script = "window.__reply(" + value + (same ? "" : ", " + std::to_string(++bare_answers)) + ")";
      platform->post([this, label, script = std::move(script)] { (void)platform->evaluate_script(label, script); });
    };
    return options;
  }

  // The host's page scripts with the engine layer alone behind them: each
  // message is answered with the callback script for its id, found in the
  // text without parsing it, and each command request with the host's
  // answer to greet as a constant. What the page does for a call is the same
  // as under the host, so the host's path against this one is what the host
  // itself adds.
  window::WebViewOptions page_contract_only(const std::string& label) {
    window::WebViewOptions options = bridged(label);
    options.custom_schemes["ipc"] = [](http::Request request, http::Responder respond) {
      http::Response response;
      response.headers.set("Access-Control-Allow-Origin", "*");
      if (request.method == "OPTIONS") {
        response.headers.set("Access-Control-Allow-Headers", "*");
      } else {
        response.headers.set("Access-Control-Expose-Headers", "Bridge-Response");
        response.headers.set("Content-Type", "application/json");
        response.headers.set("Bridge-Response", "ok");
        response.body = http::to_bytes("\"Hello, World! You've been greeted from Native!\"");
      }
      respond(std::move(response));
    };
    options.web_message_handler = [this](const std::string&, std::string message, window::MessageReply reply) {
      if (message.starts_with(report_prefix)) {
        reports.add(message.substr(report_prefix.size()));
        return;
      }
      constexpr std::string_view callback_field = "\"callback\":";
      const std::size_t at = message.find(callback_field);
      if (at == std::string::npos) return;
      const auto id = static_cast<std::uint32_t>(std::strtoul(message.c_str() + at + callback_field.size(), nullptr, 10));
      reply(bridge::callback_script(id, "\"Hello, World! You've been greeted from Native!\""));
    };
    return options;
  }

  bool open(const std::string& label, window::WebViewOptions options, const std::string& path) {
    options.url = "bridge://localhost" + path;
    bool created = false;
    on_loop([&] {
      WindowConfig config;
      config.label = label;
      config.title = "bench";
      if (!platform->create_window(config, {})) return;
      created = platform->create_webview(label, std::move(options)).ok();
    });
    // The page says when it is ready.
    return created && reports.take(std::chrono::seconds(30)).has_value();
  }

  // Runs an async function body in the page; its return value comes back.
  std::optional<json::Value> measure(const std::string& label, const std::string& body) {
    const std::string script = "(async () => { let r; try { r = await (async () => { " + body +
                               " })(); } catch (e) { r = 'error ' + e; } window.chrome.webview.postMessage(" +
                               json::quote(report_prefix) + " + JSON.stringify(r)); })()";
    on_loop([&] { (void)platform->evaluate_script(label, script); });
    auto text = reports.take(std::chrono::seconds(300));
    if (!text) return std::nullopt;
    auto value = json::parse(*text);
    if (!value) return std::nullopt;
    return std::move(value).value();
  }
};

const char* const ready_script = "window.addEventListener('load', () => window.chrome.webview.postMessage('\\u0001report:ready'));";

std::string page_html(bool blocked) {
  std::string html = "<!doctype html><html><head><meta charset=\"utf-8\">";
  if (blocked) html += R"(<meta http-equiv="Content-Security-Policy" content="connect-src 'none'">)";
  html += "</head><body>bench<script>";
  html += ready_script;
  html += "</script></body></html>";
  return html;
}

// One round: milliseconds per call of `call` (an expression giving a
// promise), run sequentially count times.
std::string per_call_ms(const std::string& call, int count) {
  return "const t = performance.now(); for (let i = 0; i < " + std::to_string(count) + "; ++i) { await (" + call +
         "); } return (performance.now() - t) / " + std::to_string(count) + ";";
}

// One round: seconds for one call of `call`, whose result must pass `check`.
std::string seconds_for(const std::string& call, const std::string& check) {
  return "const t = performance.now(); const v = await (" + call + "); const s = (performance.now() - t) / 1000; "
         "if (!(" + check + ")) return 'bad result'; return s;";
}

double number_of(const std::optional<json::Value>& value) {
  if (!value || !value->is_number()) return -1;
  return value->as_number().as_double();
}

void in_engine() {
  if (!std::filesystem::exists(window::engine::default_chromium_executable)) {
    std::printf("engine: %s is not installed; skipped\n", std::string(window::engine::default_chromium_executable).c_str());
    return;
  }
  Engine e;
  char folder[] = "/tmp/corvanel-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return;
  e.profile = folder;
  window::engine::EngineOptions options;
  options.headless = true;
  e.platform = std::make_unique<window::engine::EnginePlatform>(std::move(options));
  e.platform->set_window_event_handlers({[](const window::WindowEvent&) {}, [](const std::string&) { return true; }});
  e.pages["/open.html"] = page_html(false);
  e.pages["/blocked.html"] = page_html(true);

  std::promise<void> ready;
  e.loop = std::thread([&] { e.platform->run([&] { ready.set_value(); }); });
  ready.get_future().wait();

  const bool opened = e.open("scheme", e.bridged("scheme"), "/open.html") &&
                      e.open("messages", e.bridged("messages"), "/blocked.html") &&
                      e.open("bare", e.bare("bare"), "/open.html") &&
                      e.open("contract", e.page_contract_only("contract"), "/blocked.html") &&
                      e.open("contract-scheme", e.page_contract_only("contract-scheme"), "/open.html");
  if (!opened) {
    std::printf("engine: the pages did not open\n");
  } else {
    // Sets the fallback flag of the blocked page once, outside the timing.
    e.measure("messages", "return await window.__BRIDGE_INTERNALS__.invoke('greet', { name: 'World' });");
    e.measure("contract", "return await window.__BRIDGE_INTERNALS__.invoke('greet', { name: 'World' });");

    // Rounds of the host's path and the bare one, in turn, after a warm-up
    // round of each; times come back from the page in milliseconds or
    // seconds and are kept in nanoseconds.
    // Nine pairs: the engine's own timing moves by a tenth or more from one
    // round to the next on a shared machine, and five left the median there.
    constexpr int pairs = 9;
    const auto alternate = [&](const std::string& host_label, const std::string& host_body,
                               const std::string& bare_label, const std::string& bare_body, double ns_per_unit) {
      e.measure(host_label, host_body);
      e.measure(bare_label, bare_body);
      std::vector<double> host;
      std::vector<double> bare;
      for (int i = 0; i < pairs; ++i) {
        host.push_back(number_of(e.measure(host_label, host_body)) * ns_per_unit);
        bare.push_back(number_of(e.measure(bare_label, bare_body)) * ns_per_unit);
      }
      return bench::summarise(std::move(host), std::move(bare));
    };
    constexpr double ns_per_ms = 1e6;
    constexpr double ns_per_s = 1e9;

    const std::string greet = "window.__BRIDGE_INTERNALS__.invoke('greet', { name: 'World' })";
    const std::string bare_fetch =
        "fetch('http://ipc.localhost/greet', { method: 'POST', body: '{\"name\":\"World\"}', "
        "headers: { 'Content-Type': 'application/json' } }).then((r) => r.text())";
    const auto bare_message = [](const char* message) {
      return "new Promise((resolve) => { window.__reply = resolve; window.chrome.webview.postMessage('" +
             std::string(message) + "'); })";
    };
    bench::print_header();
    bench::print_times("greet round trip, custom scheme (engine; bare: a fetch answered with a constant)",
                       alternate("scheme", per_call_ms(greet, 200), "bare", per_call_ms(bare_fetch, 200), ns_per_ms),
                       bench::ratio_at_most(1.05));
    bench::print_times("greet round trip, custom scheme (engine; bare: the same page scripts, the host's answer as "
                       "a constant)",
                       alternate("scheme", per_call_ms(greet, 200), "contract-scheme", per_call_ms(greet, 200),
                                 ns_per_ms));
    bench::print_times("greet round trip, web message (engine; bare: a message answered by a new script)",
                       alternate("messages", per_call_ms(greet, 200), "bare", per_call_ms(bare_message("greet"), 200),
                                 ns_per_ms),
                       bench::ratio_at_most(1.05));
    bench::print_times("greet round trip, web message (engine; bare: the same page scripts, the callback script sent "
                       "straight back)",
                       alternate("messages", per_call_ms(greet, 200), "contract", per_call_ms(greet, 200), ns_per_ms));
    bench::print_times("greet round trip, web message (engine; bare: answered by the same script each time)",
                       alternate("messages", per_call_ms(greet, 200), "bare",
                                 per_call_ms(bare_message("greet-same"), 200), ns_per_ms));

    auto payload = [](const char* kind) {
      return "window.__BRIDGE_INTERNALS__.invoke('plugin:bench|payload', { kind: '" + std::string(kind) + "' })";
    };
    const std::string bytes_check = "v instanceof ArrayBuffer && v.byteLength === " + std::to_string(ten_megabytes);
    const std::string json_check = "Array.isArray(v) && v[0].length === " + std::to_string(ten_megabytes - 4);
    const std::string bare_bytes = seconds_for(
        "fetch('http://ipc.localhost/large', { method: 'POST', body: '{}' }).then((r) => r.arrayBuffer())",
        "v.byteLength === " + std::to_string(ten_megabytes));
    const std::string bare_script = seconds_for(bare_message("large"), json_check);
    const std::string bare_same_script = seconds_for(bare_message("large-same"), json_check);
    // The callback channel: a web message from a page that has not fallen
    // back, answered through the payload queue and a fetch.
    const std::string channel = seconds_for(
        "new Promise((resolve, reject) => { const b = window.__BRIDGE_INTERNALS__; "
        "const ok = b.transformCallback(resolve, true); const error = b.transformCallback(reject, true); "
        "window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:bench|payload', callback: ok, error, "
        "payload: { kind: 'json' }, options: {}, __BRIDGE_INVOKE_KEY__: " + json::quote(invoke_key) + " })); })",
        json_check);
    bench::print_times("10 MB raw bytes, custom scheme (bare: a fetch of the same bytes)",
                       alternate("scheme", seconds_for(payload("bytes"), bytes_check), "bare", bare_bytes, ns_per_s),
                       bench::ratio_at_most(1.05));
    bench::print_times("10 MB JSON, custom scheme (bare: a fetch of 10 MB)",
                       alternate("scheme", seconds_for(payload("json"), json_check), "bare", bare_bytes, ns_per_s),
                       bench::ratio_at_most(1.05));
    bench::print_times("10 MB JSON, web message callback script (bare: a new script of the same JSON)",
                       alternate("messages", seconds_for(payload("json"), json_check), "bare", bare_script, ns_per_s),
                       bench::ratio_at_most(1.10));
    bench::print_times("10 MB JSON, web message callback script (bare: the same script each time)",
                       alternate("messages", seconds_for(payload("json"), json_check), "bare", bare_same_script,
                                 ns_per_s));
    bench::print_times("10 MB JSON, web message queue and fetch (bare: a fetch of 10 MB)",
                       alternate("scheme", channel, "bare", bare_bytes, ns_per_s), bench::ratio_at_most(1.05));
  }

  e.platform->exit(0);
  e.loop.join();
  e.platform.reset();
  std::error_code ignored;
  std::filesystem::remove_all(e.profile, ignored);
}

}  // namespace
}  // namespace corvanel

int main() {
  corvanel::in_engine();
  return 0;
}
