// What the page bridge costs, in one run:
//  1. in-process dispatch of a greet request (parse, check, handle,
//     serialise), per second, for each transport's request form;
//  2. the engine round trip of invoke('greet') over each transport, through
//     the host's own bridge wiring (HostBridge), against
//     the engine layer's bare round trip (a constant answer to a fetch, or a
//     script run straight back for a web message);
//  3. 10 MB results over each path in MB/s, against the engine's bare
//     transfer of the same bytes.
// A timed harness: figures are medians of a few repetitions, printed with
// their ratio to the baseline measured beside them.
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
#include "window/engine/engine_platform.h"

namespace corvanel {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view invoke_key = "bench-key-0123456789";
constexpr std::size_t ten_megabytes = 10 * 1024 * 1024;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- 1. in process -----------------------------------------------------------------

// Calls per second of body() over about a second.
template <typename Body>
double rate(Body body) {
  std::size_t calls = 0;
  const auto start = Clock::now();
  while (seconds_since(start) < 1.0) {
    for (int i = 0; i < 256; ++i) body();
    calls += 256;
  }
  return static_cast<double>(calls) / seconds_since(start);
}

void in_process() {
  bridge::Dispatcher dispatcher{std::string(invoke_key)};
  dispatcher.set_command_handler(commands::AppCommandHandler{});
  const bridge::WebViewLookup lookup = [](const std::string& label) {
    return std::optional(bridge::WebViewRef{label, label});
  };

  http::Request request;
  request.method = "POST";
  request.uri = "ipc://localhost/greet";
  request.headers.append("Content-Type", "application/json");
  request.headers.append("Origin", "https://app.corvanel.example");
  request.headers.append("Bridge-Callback", "123456789");
  request.headers.append("Bridge-Error", "987654321");
  request.headers.append("Bridge-Invoke-Key", std::string(invoke_key));
  request.body = http::to_bytes(R"({"name":"World"})");

  std::size_t answered = 0;
  const double scheme = rate([&] {
    bridge::handle_ipc_request(dispatcher, lookup, "main", request, [&](http::Response response) {
      answered += response.body.size() > 0;
    });
  });
  // The floor: copying the request and answering it with a constant.
  const double floor = rate([&] {
    http::Request copy = request;
    http::Response response;
    response.headers.set("Content-Type", "application/json");
    response.body = http::to_bytes("\"x\"");
    answered += copy.body.size() + response.body.size() > 0;
  });

  const std::string message = R"({"cmd":"greet","callback":123456789,"error":987654321,"payload":{"name":"World"},)"
                              R"("options":{"customProtocolIpcBlocked":true},"__BRIDGE_INVOKE_KEY__":")" +
                              std::string(invoke_key) + R"("})";
  const bridge::ScriptRunner run = [&](std::string script) { answered += !script.empty(); };
  bridge::ChannelDataQueue queue;
  const double web_message = rate([&] {
    bridge::handle_web_message(dispatcher, lookup, "main", "https://app.corvanel.example/app/index.html", message, run,
                               queue);
  });

  std::printf("in-process greet dispatch (parse, check, handle, serialise):\n");
  std::printf("  custom-scheme request: %10.0f calls/s  (request copy + constant answer: %.0f/s, ratio %.2f)\n",
              scheme, floor, floor / scheme);
  std::printf("  web message:           %10.0f calls/s\n", web_message);
  if (answered == 0) std::printf("  (nothing answered?)\n");
}

// ---- 2 and 3. in the engine ---------------------------------------------------------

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
  bridge::ChannelPlugin channel_plugin{queue};
  bridge::DocumentTracker documents;
  bridge::EventRouter router{[this](const std::string& label, const std::string& script) {
    return platform->evaluate_script(label, script);
  }};
  std::unique_ptr<HostBridge> host_bridge;
  std::map<std::string, std::string> pages;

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
              platform->post([this, l, document, script = std::move(script), reply] {
                if (!documents.is_current(l, document)) return;
                if (reply) {
                  reply(script);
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
    options.web_message_handler = [this, label](const std::string&, std::string message, window::MessageReply) {
      if (message.starts_with(report_prefix)) {
        reports.add(message.substr(report_prefix.size()));
        return;
      }
      std::string script = message == "large" ? "window.__reply(JSON.parse('" + bench_plugin.json() + "'))"
                                              : "window.__reply(\"Hello, World! You've been greeted from Native!\")";
      platform->post([this, label, script = std::move(script)] { (void)platform->evaluate_script(label, script); });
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

// Median milliseconds per call of `call` (an expression giving a promise),
// run sequentially count times, over three repetitions.
std::string per_call_ms(const std::string& call, int count) {
  return "const runs = []; for (let r = 0; r < 3; ++r) { const t = performance.now(); "
         "for (let i = 0; i < " + std::to_string(count) + "; ++i) { await (" + call + "); } "
         "runs.push((performance.now() - t) / " + std::to_string(count) + "); } "
         "runs.sort((a, b) => a - b); return runs[1];";
}

std::string seconds_for(const std::string& call, const std::string& check) {
  return "const runs = []; for (let r = 0; r < 3; ++r) { const t = performance.now(); const v = await (" + call +
         "); runs.push((performance.now() - t) / 1000); if (!(" + check + ")) return 'bad result'; } "
         "runs.sort((a, b) => a - b); return runs[1];";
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
                      e.open("bare", e.bare("bare"), "/open.html");
  if (!opened) {
    std::printf("engine: the pages did not open\n");
  } else {
    // Sets the fallback flag of the blocked page once, outside the timing.
    e.measure("messages", "return await window.__BRIDGE_INTERNALS__.invoke('greet', { name: 'World' });");

    const std::string greet = "window.__BRIDGE_INTERNALS__.invoke('greet', { name: 'World' })";
    const double scheme = number_of(e.measure("scheme", per_call_ms(greet, 200)));
    const double bare_fetch = number_of(e.measure(
        "bare", per_call_ms("fetch('http://ipc.localhost/greet', { method: 'POST', body: '{\"name\":\"World\"}', "
                            "headers: { 'Content-Type': 'application/json' } }).then((r) => r.text())",
                            200)));
    const double messages = number_of(e.measure("messages", per_call_ms(greet, 200)));
    const double bare_message = number_of(e.measure(
        "bare", per_call_ms("new Promise((resolve) => { window.__reply = resolve; window.chrome.webview.postMessage('greet'); })",
                            200)));
    std::printf("engine round trip of invoke('greet'), ms per call (median of 3 x 200):\n");
    std::printf("  custom scheme: %7.3f ms  (bare fetch answered with a constant: %7.3f ms, ratio %.2f)\n", scheme,
                bare_fetch, scheme / bare_fetch);
    std::printf("  web message:   %7.3f ms  (bare message answered by a script:   %7.3f ms, ratio %.2f)\n", messages,
                bare_message, messages / bare_message);

    const double mb = static_cast<double>(ten_megabytes) / (1024.0 * 1024.0);
    auto payload = [](const char* kind) {
      return "window.__BRIDGE_INTERNALS__.invoke('plugin:bench|payload', { kind: '" + std::string(kind) + "' })";
    };
    const double scheme_bytes = number_of(e.measure(
        "scheme", seconds_for(payload("bytes"), "v instanceof ArrayBuffer && v.byteLength === " + std::to_string(ten_megabytes))));
    const double scheme_json = number_of(e.measure(
        "scheme", seconds_for(payload("json"), "Array.isArray(v) && v[0].length === " + std::to_string(ten_megabytes - 4))));
    const double bare_bytes = number_of(e.measure(
        "bare", seconds_for("fetch('http://ipc.localhost/large', { method: 'POST', body: '{}' }).then((r) => r.arrayBuffer())",
                            "v.byteLength === " + std::to_string(ten_megabytes))));
    const double message_json = number_of(e.measure(
        "messages", seconds_for(payload("json"), "Array.isArray(v) && v[0].length === " + std::to_string(ten_megabytes - 4))));
    const double bare_script = number_of(e.measure(
        "bare", seconds_for("new Promise((resolve) => { window.__reply = resolve; window.chrome.webview.postMessage('large'); })",
                            "Array.isArray(v) && v[0].length === " + std::to_string(ten_megabytes - 4))));
    // The callback channel: a web message from a page that has not fallen
    // back, answered through the payload queue and a fetch.
    const double channel_json = number_of(e.measure(
        "scheme",
        seconds_for("new Promise((resolve, reject) => { const b = window.__BRIDGE_INTERNALS__; "
                    "const ok = b.transformCallback(resolve, true); const error = b.transformCallback(reject, true); "
                    "window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:bench|payload', callback: ok, error, "
                    "payload: { kind: 'json' }, options: {}, __BRIDGE_INVOKE_KEY__: " + json::quote(invoke_key) + " })); })",
                    "Array.isArray(v) && v[0].length === " + std::to_string(ten_megabytes - 4))));
    auto rate_of = [mb](double seconds) { return seconds > 0 ? mb / seconds : -1.0; };
    std::printf("10 MB results, MB/s (median of 3):\n");
    std::printf("  custom scheme, raw bytes:        %7.2f  (bare fetch of the same bytes: %7.2f, ratio %.2f)\n",
                rate_of(scheme_bytes), rate_of(bare_bytes), rate_of(bare_bytes) / rate_of(scheme_bytes));
    std::printf("  custom scheme, JSON:             %7.2f  (ratio to the bare fetch %.2f)\n", rate_of(scheme_json),
                rate_of(bare_bytes) / rate_of(scheme_json));
    std::printf("  web message, callback script:    %7.2f  (bare script of the same JSON: %7.2f, ratio %.2f)\n",
                rate_of(message_json), rate_of(bare_script), rate_of(bare_script) / rate_of(message_json));
    std::printf("  web message, queue and fetch:    %7.2f  (ratio to the bare fetch %.2f)\n", rate_of(channel_json),
                rate_of(bare_bytes) / rate_of(channel_json));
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
  corvanel::in_process();
  corvanel::in_engine();
  return 0;
}
