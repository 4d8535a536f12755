// Events delivered to a page in the real engine, against the engine layer's
// bare script evaluation in the same run:
// - through the router: one page listener; the host emits `count` events,
//   each becoming the dispatch script that calls the listener's handler;
// - bare: `count` evaluations of a script that only bumps a counter;
// - and the router's dispatch script for the same event, written once and
//   evaluated `count` times: the page's own share of a delivery, so that the
//   routed path against it is what the router adds.
// Each run ends with a script that reports the page's count over the web-
// message channel, so the time covers every script having run in the page.
// The three run in turn, a warm-up round first; a table row for each bare
// path with the ratio's median, lowest and highest over the rounds.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/events/event_router.h"
#include "bridge/events/event_scripts.h"
#include "bridge/script_set.h"
#include "paired_runs.h"
#include "window/engine/engine_platform.h"

namespace {

using namespace corvanel;
using Clock = std::chrono::steady_clock;

constexpr int events_per_run = 2000;
// A warm-up round, then nine.
constexpr int repetitions = 10;
constexpr std::string_view invoke_key = "bench-key-0123456789";

// Messages the page posts, seen on the loop thread, waited for elsewhere.
struct Inbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> messages;
  bool loaded = false;

  void put(std::string message) {
    std::lock_guard lock(mutex);
    messages.push_back(std::move(message));
    changed.notify_all();
  }
  void set_loaded() {
    std::lock_guard lock(mutex);
    loaded = true;
    changed.notify_all();
  }
  bool wait_loaded() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return loaded; });
  }
  std::optional<std::string> wait_for(const std::string& prefix) {
    std::unique_lock lock(mutex);
    std::optional<std::string> found;
    changed.wait_for(lock, std::chrono::seconds(120), [&] {
      for (const auto& m : messages)
        if (m.starts_with(prefix)) found = m;
      return found.has_value();
    });
    return found;
  }
};

}  // namespace

int main() {
  Inbox inbox;
  auto profile = std::filesystem::temp_directory_path() / "corvanel-bench-events";
  std::filesystem::remove_all(profile);
  std::filesystem::create_directories(profile);

  window::engine::EngineOptions engine_options;
  engine_options.headless = true;
  window::engine::EnginePlatform platform(std::move(engine_options));
  bridge::EventRouter router([&](const std::string& label, const std::string& script) {
    return platform.evaluate_script(label, script);
  });

  std::thread loop([&] {
    (void)platform.run([&] {
      WindowConfig config;
      config.label = "main";
      (void)platform.create_window(config, {});
      window::WebViewOptions webview;
      webview.label = "main";
      webview.user_data_folder = profile.string();
      webview.url = "bridge://localhost/index.html";
      bridge::BridgeScriptInputs inputs;
      const std::string sender = bridge::build_request_sender(invoke_key);
      inputs.request_sender = sender;
      inputs.window_label = "main";
      inputs.webview_label = "main";
      for (auto& script : bridge::build_bridge_script_set(inputs).scripts)
        webview.initialization_scripts.push_back({std::move(script), true});
      webview.custom_schemes["bridge"] = [](http::Request, http::Responder respond) {
        http::Response response;
        response.headers.append("Content-Type", "text/html");
        response.body = http::to_bytes(
            "<!doctype html><html><body><script>"
            "window.heard = 0; window.bumped = 0;"
            "window._1 = (e) => { window.heard += e.payload.n; };"
            "</script></body></html>");
        respond(std::move(response));
      };
      webview.web_message_handler = [&](const std::string&, std::string message, window::MessageReply) {
        inbox.put(std::move(message));
      };
      webview.page_load_hook = [&](window::PageLoad load, const std::string&) {
        if (load == window::PageLoad::finished) inbox.set_loaded();
      };
      if (auto created = platform.create_webview("main", std::move(webview)); !created)
        std::fprintf(stderr, "%s\n", created.error().message.c_str());
    });
  });

  // Runs a task on the loop thread and waits for it.
  const auto on_loop = [&](const std::function<void()>& task) {
    std::mutex done_mutex;
    std::condition_variable done_changed;
    bool done = false;
    platform.post([&] {
      task();
      std::lock_guard lock(done_mutex);
      done = true;
      done_changed.notify_all();
    });
    std::unique_lock lock(done_mutex);
    done_changed.wait(lock, [&] { return done; });
  };

  int status = 0;
  if (!inbox.wait_loaded()) {
    std::fprintf(stderr, "the page did not load\n");
    status = 1;
  } else {
    const auto listened = [&] {
      Result<std::uint32_t> id = make_error("not run");
      on_loop([&] { id = router.listen({"main", "main"}, "app://bench", bridge::EventAddress::any(), 1); });
      return id;
    }();
    if (!listened) {
      std::fprintf(stderr, "listen: %s\n", listened.error().message.c_str());
      platform.exit(0);
      loop.join();
      return 1;
    }
    const std::string payload = R"({"n":1,"label":"main","size":{"width":800,"height":600}})";
    const std::uint32_t listener_ids[] = {*listened};
    const std::string dispatch_script = bridge::emit_script("app://bench", payload, listener_ids);

    // One run of one path: `count` scripts, then the page's counter, read
    // back over the web-message channel; milliseconds, or nothing when the
    // page did not see every script.
    int heard = 0;
    int bumped = 0;
    const auto timed = [&](const std::string& tag, const std::string& counter, int& expected,
                           const std::function<void()>& run_scripts) -> std::optional<double> {
      const auto start = Clock::now();
      on_loop([&] {
        run_scripts();
        (void)platform.evaluate_script("main", "window.ipc.postMessage('" + tag + " ' + window." + counter + ")");
      });
      const auto answer = inbox.wait_for(tag + " ");
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      expected += events_per_run;
      if (!answer || answer->substr(answer->find(' ') + 1) != std::to_string(expected)) return std::nullopt;
      return ms;
    };
    std::vector<double> routed_ms;
    std::vector<double> bare_ms;
    std::vector<double> same_script_ms;
    for (int run = 0; run < repetitions && status == 0; ++run) {
      const std::string tag = std::to_string(run);
      auto routed = timed("events" + tag, "heard", heard, [&] {
        for (int i = 0; i < events_per_run; ++i)
          (void)router.emit_json("app://bench", payload, bridge::EmitFilter::everything());
      });
      auto bare = timed("bare" + tag, "bumped", bumped, [&] {
        for (int i = 0; i < events_per_run; ++i) (void)platform.evaluate_script("main", "window.bumped += 1");
      });
      auto same_script = timed("direct" + tag, "heard", heard, [&] {
        for (int i = 0; i < events_per_run; ++i) (void)platform.evaluate_script("main", dispatch_script);
      });
      if (!routed || !bare || !same_script) {
        std::fprintf(stderr, "run %d: the page did not see every script\n", run);
        status = 1;
        break;
      }
      routed_ms.push_back(*routed);
      bare_ms.push_back(*bare);
      same_script_ms.push_back(*same_script);
    }
    if (status == 0) {
      // The first run is the warm-up; times per run, in nanoseconds.
      const auto kept = [](std::vector<double> values) {
        values.erase(values.begin());
        for (double& value : values) value *= 1e6;
        return values;
      };
      bench::print_header();
      bench::print_times("events to one page listener, " + std::to_string(events_per_run) +
                             " a run (engine; bare: the same number of script runs)",
                         bench::summarise(kept(routed_ms), kept(bare_ms)), bench::ratio_at_most(1.05));
      bench::print_times("events to one page listener, " + std::to_string(events_per_run) +
                             " a run (engine; bare: the same dispatch script, written once)",
                         bench::summarise(kept(routed_ms), kept(same_script_ms)));
    }
  }
  platform.exit(0);
  loop.join();
  std::filesystem::remove_all(profile);
  return status;
}
