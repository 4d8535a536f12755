#include "host_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "bridge/channel.h"
#include "bridge/embedded_scripts.h"
#include "bridge/script_set.h"
#include "commands/app_command_handler.h"
#include "host.h"
#include "helpers/host_test_access.h"
#include "window/fake/recording_platform.h"

namespace corvanel {
namespace {

const std::string key(20, 'k');

// The host with one window "main", the greet handler, and a task that runs
// on the loop once the window exists.
void run_host_with(window::RecordingPlatform& platform, const std::function<void(window::RecordingPlatform&)>& task) {
  auto builder = std::move(*HostBuilder::create([] { return Result<std::string>(key); }));
  builder.set_command_handler(commands::AppCommandHandler{});
  auto context = std::move(*build_builtin_context());
  WindowConfig main;
  main.label = "main";
  context.config.windows = {main};
  platform.keep_running_until_exit(true);
  platform.post([&] { task(platform); });
  Host host(std::move(builder), std::move(context), platform);
  ASSERT_TRUE(host.run().ok());
}

http::Request greet_request(std::string invoke_key) {
  http::Request request;
  request.method = "POST";
  request.uri = "ipc://localhost/greet";
  request.headers.append("Content-Type", "application/json");
  request.headers.append("Origin", "https://app.corvanel.example");
  request.headers.append("Bridge-Callback", "1");
  request.headers.append("Bridge-Error", "2");
  request.headers.append("Bridge-Invoke-Key", std::move(invoke_key));
  request.body = http::to_bytes(R"({"name":"World"})");
  return request;
}

TEST(HostBridge, EveryWebViewGetsTheScriptsTheSchemeAndTheMessageHandler) {
  window::RecordingPlatform platform;
  std::vector<std::string> scripts;
  std::optional<http::Response> answered;
  bool wrong_key_answered = false;
  run_host_with(platform, [&](window::RecordingPlatform& p) {
    const window::WebViewOptions* options = p.webview_options("main");
    ASSERT_NE(options, nullptr);
    for (const auto& script : options->initialization_scripts) {
      EXPECT_TRUE(script.main_frame_only);
      scripts.push_back(script.source);
    }
    ASSERT_TRUE(options->custom_schemes.contains("ipc"));
    const auto& ipc = options->custom_schemes.at("ipc");
    ipc(greet_request(key), [&](http::Response r) { answered = std::move(r); });
    ipc(greet_request("wrong"), [&](http::Response) { wrong_key_answered = true; });
    options->web_message_handler(
        "https://app.corvanel.example/app/index.html",
        R"({"cmd":"plugin:path|basename","callback":5,"error":6,"payload":{},)"
        R"("options":{"customProtocolIpcBlocked":true},"__BRIDGE_INVOKE_KEY__":")" + key + R"("})",
        {});
    p.post([&p] { p.exit(0); });  // after the answer's script has run
  });

  // Bridge scripts first, then the page scripts of the groups that have one:
  // path, then window.
  ASSERT_EQ(scripts.size(), 6u);
  EXPECT_EQ(scripts[0], bridge::scripts::bootstrap);
  EXPECT_NE(scripts[1].find("JSON.parse('\"" + key + "\"')"), std::string::npos);
  EXPECT_EQ(scripts[4], bridge::wrap_plugin_script(bridge::path_plugin_script()));
  EXPECT_EQ(scripts[5], bridge::wrap_plugin_script(bridge::drag_region_plugin_script()));

  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->headers.get("Bridge-Response"), "ok");
  EXPECT_EQ(std::string(answered->body.begin(), answered->body.end()),
            R"("Hello, World! You've been greeted from Native!")");
  EXPECT_FALSE(wrong_key_answered);

  const auto evaluated = platform.scripts_for("main");
  ASSERT_EQ(evaluated.size(), 1u);
  // The remote page may call no plugin command: the host's access decision
  // refuses it before the path group sees it.
  EXPECT_NE(evaluated[0].find(R"(window["_6"]("Command plugin:path|basename not allowed by ACL"))"),
            std::string::npos);
}

TEST(HostBridge, AWebViewWhoseRendererWentLoadsThePageItShowedLast) {
  window::RecordingPlatform platform;
  run_host_with(platform, [&](window::RecordingPlatform& p) {
    const window::WebViewOptions* options = p.webview_options("main");
    ASSERT_NE(options, nullptr);
    options->page_load_hook(window::PageLoad::started, "https://app.corvanel.example/app/second.html");
    options->renderer_gone_hook();
    p.exit(0);
  });
  const auto ops = platform.operations();
  EXPECT_NE(std::find(ops.begin(), ops.end(), "navigate main https://app.corvanel.example/app/second.html"), ops.end());
}

TEST(HostBridge, AWebMessageAnswerGoesOnlyToTheDocumentThatAsked) {
  // A late answer would otherwise be run in whatever the web view shows
  // next, another site's document included. Once the next navigation has
  // started, a script run in the web view already runs in the next
  // document, so what the leaving document asks is answered only through a
  // reply of its own.
  // A message from a sub-frame or popup comes with a reply of its own, and
  // its answers go there rather than to the top document.
  using Step = std::function<void(window::RecordingPlatform&, const window::WebViewOptions&)>;
  struct Case {
    const char* name;
    bool from_frame;
    Step before;  // before the calls
    Step leave;   // after the calls, before their answers
    std::size_t scripts, replies, queued;
  };
  const Step nothing = [](window::RecordingPlatform&, const window::WebViewOptions&) {};
  const Step new_document = [](window::RecordingPlatform&, const window::WebViewOptions& options) {
    options.page_load_hook(window::PageLoad::started, "https://elsewhere.example/");
  };
  const Step navigation_starts = [](window::RecordingPlatform&, const window::WebViewOptions& options) {
    options.navigation_started_hook("https://elsewhere.example/");
  };
  const Step navigation_ends_in_place = [](window::RecordingPlatform&, const window::WebViewOptions& options) {
    options.navigation_started_hook("https://app.corvanel.example/report.zip");
    options.page_load_hook(window::PageLoad::finished, "https://app.corvanel.example/");
  };
  const Case cases[] = {
      {"nothing happens", false, nothing, nothing, 2, 0, 1},
      {"nothing happens, from a frame", true, nothing, nothing, 0, 2, 1},
      {"a new document", false, nothing, new_document, 0, 0, 0},
      {"a new document, from a frame", true, nothing, new_document, 0, 0, 0},
      {"the next navigation starts", false, nothing, navigation_starts, 0, 0, 0},
      {"the next navigation starts, from a frame", true, nothing, navigation_starts, 0, 0, 0},
      // Its data waits for a fetch that the leaving document is never told
      // of, until the next document starts.
      {"asked while leaving", false, navigation_starts, nothing, 0, 0, 1},
      {"asked while leaving, from a frame", true, navigation_starts, nothing, 0, 2, 1},
      {"asked after a navigation that made no document", false, navigation_ends_in_place, nothing, 2, 0, 1},
      {"the renderer goes", false, nothing,
       [](window::RecordingPlatform&, const window::WebViewOptions& options) { options.renderer_gone_hook(); }, 0, 0,
       0},
      {"the web view closes", false, nothing,
       [](window::RecordingPlatform& platform, const window::WebViewOptions&) {
         window::WindowEvent closed;
         closed.kind = window::WindowEvent::Kind::webview_closed;
         closed.window_label = "main";
         closed.webview_label = "main";
         platform.raise(closed);
       },
       0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> replied;
    window::MessageReply reply;
    if (c.from_frame) reply = [&replied](const std::string& script) { replied.push_back(script); };
    std::vector<bridge::InvokeResponder> held;
    auto builder = std::move(*HostBuilder::create([] { return Result<std::string>(key); }));
    builder.set_command_handler([&held](bridge::Invoke& invoke) {
      if (invoke.request.command != "held") return false;
      held.push_back(invoke.responder);
      return true;
    });
    auto context = std::move(*build_builtin_context());
    WindowConfig main;
    main.label = "main";
    context.config.windows = {main};
    window::RecordingPlatform platform;
    platform.keep_running_until_exit(true);
    platform.post([&] {
      const window::WebViewOptions* options = platform.webview_options("main");
      ASSERT_NE(options, nullptr);
      c.before(platform, *options);
      // One answer that fits in a script, one large enough to be queued for
      // a fetch.
      for (int callback : {5, 7}) {
        options->web_message_handler("https://app.corvanel.example/",
                                     R"({"cmd":"held","callback":)" + std::to_string(callback) +
                                         R"(,"error":6,"payload":{},"__BRIDGE_INVOKE_KEY__":")" + key + R"("})",
                                     reply);
      }
      ASSERT_EQ(held.size(), 2u);
      c.leave(platform, *options);
      held[0].resolve_json("[1]");
      held[1].resolve_json("[\"" + std::string(9000, 'x') + "\"]");
      platform.post([&platform] { platform.exit(0); });  // after the answers' scripts
    });
    Host host(std::move(builder), std::move(context), platform);
    ASSERT_TRUE(host.run().ok());

    EXPECT_EQ(platform.scripts_for("main").size(), c.scripts);
    EXPECT_EQ(replied.size(), c.replies);
    EXPECT_EQ(HostTestAccess::channel_data(host).size(), c.queued);
  }
}

}  // namespace
}  // namespace corvanel
