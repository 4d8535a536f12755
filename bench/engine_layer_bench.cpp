// The engine layer's own cost, measured against the bare engine in the same
// run:
// - fetch round trips: a page posts to http://ipc.localhost one request after
//   the other; through the layer a scheme handler answers at once, in the
//   baseline a bare interception loop answers with a constant body, with no
//   host logic in between. The ratio is the host's overhead per round trip.
// - start-up: process start to the first page's load event, through the layer
//   (with its set-up of scripts, binding and auto-attach) against a bare
//   engine launch that loads the same page; and against a bare launch whose
//   page gets the same set-up, sent by hand as soon as it attaches, which
//   tells the layer's own work from the engine's work on what it is asked.
// The two run in turn, a warm-up pair first; one table row each, with the
// ratio's median, lowest and highest over the pairs.
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "paired_runs.h"
#include "window/engine/chromium_process.h"
#include "window/engine/devtools_pipe.h"
#include "window/engine/engine_platform.h"
#include "window/engine/engine_platform_impl.h"
#include "window/engine/launch_arguments.h"
#include "window/engine/page_scripts.h"
#include "window/ipc_script.h"

namespace {

using namespace corvanel;
using Clock = std::chrono::steady_clock;

constexpr int round_trips = 300;
// A warm-up pair, then eleven: a start-up moves by a tenth or more from one
// launch to the next on a shared machine.
constexpr int repetitions = 12;

// The page: once loaded it says so, then posts round_trips requests one
// after the other and reports the time they took.
std::string bench_page() {
  return "<!doctype html><html><body><script>"
         "addEventListener('load', async () => {"
         "  await fetch('http://bridge.localhost/ready', { method: 'POST', body: 'r' });"
         "  const start = performance.now();"
         "  for (let i = 0; i < " + std::to_string(round_trips) + "; i++) {"
         "    const r = await fetch('http://ipc.localhost/echo', { method: 'POST', body: 'ping' + i });"
         "    await r.text();"
         "  }"
         "  const ms = performance.now() - start;"
         "  fetch('http://bridge.localhost/done?ms=' + ms, { method: 'POST', body: 'd' });"
         "});"
         "</script></body></html>";
}

struct Figures {
  double startup_ms = 0;
  double round_trip_ms = 0;  // all round trips
};

// Collects the page's reports from whichever thread sees them.
struct Reports {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Clock::time_point> ready_at;
  std::optional<double> done_ms;

  void ready() {
    std::lock_guard lock(mutex);
    if (!ready_at) ready_at = Clock::now();
    changed.notify_all();
  }
  void done(std::string_view url) {
    auto at = url.find("ms=");
    std::lock_guard lock(mutex);
    done_ms = std::stod(std::string(url.substr(at + 3)));
    changed.notify_all();
  }
  bool wait_done(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return done_ms.has_value(); });
  }
};

std::filesystem::path fresh_profile(const char* name) {
  auto folder = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// ---- through the layer --------------------------------------------------------

std::optional<Figures> through_layer() {
  Reports reports;
  auto profile = fresh_profile("corvanel-bench-layer");
  auto start = Clock::now();
  window::engine::EngineOptions options;
  options.headless = true;
  window::engine::EnginePlatform platform(std::move(options));
  std::thread loop([&] {
    (void)platform.run([&] {
      WindowConfig config;
      (void)platform.create_window(config, {});
      window::WebViewOptions webview;
      webview.label = "main";
      webview.user_data_folder = profile.string();
      webview.url = "bridge://localhost/index.html";
      webview.custom_schemes["bridge"] = [&](http::Request request, http::Responder respond) {
        http::Response response;
        if (request.uri.find("/ready") != std::string::npos) reports.ready();
        if (request.uri.find("/done") != std::string::npos) reports.done(request.uri);
        response.headers.append("Content-Type", "text/html");
        response.body = http::to_bytes(bench_page());
        respond(std::move(response));
      };
      webview.custom_schemes["ipc"] = [](http::Request, http::Responder respond) {
        http::Response response;
        response.headers.append("Access-Control-Allow-Origin", "*");
        response.body = http::to_bytes("pong");
        respond(std::move(response));
      };
      auto created = platform.create_webview("main", std::move(webview));
      if (!created) std::fprintf(stderr, "%s\n", created.error().message.c_str());
    });
  });
  bool done = reports.wait_done(std::chrono::seconds(120));
  platform.exit(0);
  loop.join();
  std::filesystem::remove_all(profile);
  if (!done || !reports.ready_at) return std::nullopt;
  return Figures{std::chrono::duration<double, std::milli>(*reports.ready_at - start).count(), *reports.done_ms};
}

// ---- the bare engine --------------------------------------------------------------

// A command to the browser, or to a page's session when one is named.
void send(window::engine::DevToolsPipeWriter& writer, int& id, std::string_view method, const std::string& params,
          std::string_view session = {}) {
  std::string message = "{\"id\":" + std::to_string(id++) + ",\"method\":\"" + std::string(method) + "\"";
  if (!session.empty()) message += ",\"sessionId\":" + json::quote(session);
  message += ",\"params\":" + params + "}";
  message.push_back('\0');
  (void)writer.write(message);
}

// What the layer sends a web view's page while the engine holds it, for the
// bench's options (no input guard: nothing is switched off).
void set_up_page(window::engine::DevToolsPipeWriter& writer, int& id, const std::string& session) {
  const auto to_page = [&](std::string_view method, const std::string& params) {
    send(writer, id, method, params, session);
  };
  const auto script = [](std::string_view source) { return "{\"source\":" + json::quote(source) + "}"; };
  to_page("Page.enable", "{}");
  to_page("Runtime.enable", "{}");
  to_page("Page.addScriptToEvaluateOnNewDocument", script(window::engine::channel_script()));
  to_page("Page.addScriptToEvaluateOnNewDocument", script(window::ipc_script));
  to_page("Emulation.setEmulatedMedia", R"({"features":[{"name":"prefers-color-scheme","value":"light"}]})");
  to_page("Runtime.addBinding", "{\"name\":" + json::quote(window::engine::channel_binding_name) + "}");
  to_page("Target.setAutoAttach", std::string(window::engine::auto_attach_params));
  to_page("Runtime.runIfWaitingForDebugger", "{}");
}

// with_set_up: the page the engine is asked for is held at its start and
// given the layer's set-up; any other page is let go as the layer lets it go.
std::optional<Figures> bare_engine(bool with_set_up) {
  using namespace window::engine;
  Reports reports;
  auto profile = fresh_profile("corvanel-bench-bare");
  auto start = Clock::now();
  LaunchSettings settings;
  settings.headless = true;
  settings.user_data_folder = profile;
  settings.language = "en-US";
  auto process = ChromiumProcess::start(default_chromium_executable, launch_arguments(settings), {});
  if (!process) {
    std::fprintf(stderr, "%s\n", process.error().message.c_str());
    return std::nullopt;
  }
  DevToolsPipeWriter writer((*process)->release_input());
  int id = 1;
  if (with_set_up) {
    send(writer, id, "Target.setAutoAttach", std::string(auto_attach_params));
  }
  send(writer, id, "Fetch.enable",
       R"({"patterns":[{"urlPattern":"http://bridge.localhost/*"},{"urlPattern":"http://ipc.localhost/*"}]})");
  send(writer, id, "Target.createTarget", R"({"url":"http://bridge.localhost/index.html"})");

  const std::string page_body = [] {
    std::string out;
    const std::string page = bench_page();
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < page.size(); i += 3) {
      std::uint32_t v = static_cast<std::uint8_t>(page[i]) << 16;
      if (i + 1 < page.size()) v |= static_cast<std::uint8_t>(page[i + 1]) << 8;
      if (i + 2 < page.size()) v |= static_cast<std::uint8_t>(page[i + 2]);
      out += alphabet[(v >> 18) & 63];
      out += alphabet[(v >> 12) & 63];
      out += i + 1 < page.size() ? alphabet[(v >> 6) & 63] : '=';
      out += i + 2 < page.size() ? alphabet[v & 63] : '=';
    }
    return out;
  }();

  std::thread reader([&] {
    simdjson::dom::parser parser;
    int reply_id = 100000;
    DevToolsPipeReader::read_all((*process)->from_browser_fd(), [&](DevToolsMessage message) {
      simdjson::dom::element root;
      if (parser.parse(message.data(), message.size(), false).get(root)) return;
      std::string_view method;
      if (root["method"].get(method)) return;
      if (method == "Target.attachedToTarget") {
        const std::string session{std::string_view(root["params"]["sessionId"])};
        if (std::string_view(root["params"]["targetInfo"]["url"]).starts_with("http://bridge.localhost")) {
          set_up_page(writer, reply_id, session);
        } else {
          send(writer, reply_id, "Runtime.runIfWaitingForDebugger", "{}", session);
          send(writer, reply_id, "Target.detachFromTarget", "{\"sessionId\":" + json::quote(session) + "}");
        }
        return;
      }
      if (method != "Fetch.requestPaused") return;
      std::string_view request_id = root["params"]["requestId"];
      std::string_view url = root["params"]["request"]["url"];
      std::string params = "{\"requestId\":" + json::quote(request_id) + ",\"responseCode\":200";
      if (url.starts_with("http://bridge.localhost")) {
        if (url.find("/ready") != std::string_view::npos) reports.ready();
        if (url.find("/done") != std::string_view::npos) reports.done(url);
        params += R"(,"responseHeaders":[{"name":"Content-Type","value":"text/html"}],"body":")" + page_body + "\"}";
      } else {
        params += R"(,"responseHeaders":[{"name":"Access-Control-Allow-Origin","value":"*"}],"body":"cG9uZw=="})";
      }
      send(writer, reply_id, "Fetch.fulfillRequest", params);
    });
  });
  bool done = reports.wait_done(std::chrono::seconds(120));
  writer.close();
  (void)(*process)->wait(std::chrono::milliseconds(5000));
  reader.join();
  std::filesystem::remove_all(profile);
  if (!done || !reports.ready_at) return std::nullopt;
  return Figures{std::chrono::duration<double, std::milli>(*reports.ready_at - start).count(), *reports.done_ms};
}

}  // namespace

int main() {
  std::vector<double> layer_startup, layer_trips, bare_startup, bare_trips, set_up_startup;
  for (int i = 0; i < repetitions; ++i) {
    // In turn, so that a slow spell of the machine hits every side.
    auto bare = bare_engine(false);
    auto layer = through_layer();
    auto set_up = bare_engine(true);
    if (!bare || !layer || !set_up) {
      std::fprintf(stderr, "a run did not finish\n");
      return 1;
    }
    bare_startup.push_back(bare->startup_ms);
    bare_trips.push_back(bare->round_trip_ms);
    layer_startup.push_back(layer->startup_ms);
    layer_trips.push_back(layer->round_trip_ms);
    set_up_startup.push_back(set_up->startup_ms);
  }
  // The first pair is the warm-up.
  const auto without_warm_up = [](std::vector<double> values) {
    values.erase(values.begin());
    return values;
  };
  constexpr double ns_per_ms = 1e6;
  const auto in_ns = [&](std::vector<double> values) {
    for (double& value : values) value *= ns_per_ms;
    return without_warm_up(std::move(values));
  };
  bench::print_header();
  bench::print_times("fetch round trips, " + std::to_string(round_trips) + " in a row (engine layer; bare: interception)",
                     bench::summarise(in_ns(layer_trips), in_ns(bare_trips)), bench::ratio_at_most(1.05));
  bench::print_times("start-up to the first page load (engine layer; bare: a plain engine launch)",
                     bench::summarise(in_ns(layer_startup), in_ns(bare_startup)), bench::ratio_at_most(1.03));
  bench::print_times("start-up to the first page load (engine layer; bare: a plain engine launch, its page given "
                     "the same set-up by hand)",
                     bench::summarise(in_ns(layer_startup), in_ns(set_up_startup)), bench::ratio_at_most(1.03));
  return 0;
}
