/*
 * Checks the event commands as a page would call them: JSON arguments go in, an answer or a
 * rejection comes out, and the router behind the plugin runs scripts in a web view. The fixture
 * chains plugin, router and a recording platform, so a test can look at the answer, the router's
 * records and the scripts that reached the page. Rejection texts are compared word for word.
 */
#include "bridge/events/event_plugin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge/events/event_scripts.h"
#include "window/fake/recording_platform.h"

namespace corvanel::bridge {
namespace {

class EventPluginTest : public ::testing::Test {
 protected:
  // Creates the one web view the tests call from; without it each listen would fail for want of a
  // page to run its script in.
  EventPluginTest() {
    window::WebViewOptions options;
    options.label = "main";
    // An EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(platform_.create_webview("main", std::move(options)).ok());
  }

  // Calls one command from the "main" web view; the answer as the page
  // would see it: "ok <json>" or "error <json>".
  std::string call(const std::string& command, const std::string& args_json, bool* taken = nullptr) {
    std::optional<InvokeResponse> answer;
    Invoke invoke;
    invoke.request.command = command;
    auto args = json::parse(args_json);
    EXPECT_TRUE(args.ok()) << args_json;
    invoke.request.body = std::move(args).value();
    invoke.webview = {"main", "main"};
    // The callback refers to a local variable, so the plugin has to answer before handle returns.
    invoke.responder = InvokeResponder([&](InvokeResponse response) { answer = std::move(response); });
    const bool handled = plugin_.handle(invoke);
    if (taken) *taken = handled;
    // Seen when the plugin does not take the command: it then leaves the responder alone.
    if (!answer) return "unanswered";
    if (answer->success) return "ok " + std::get<JsonText>(answer->body).text;
    return "error " + json::write(answer->failure);
  }

  // The order of these three members matters: the router's callback uses the platform and the
  // plugin refers to the router, so each is built after what it needs and destroyed before it.
  window::RecordingPlatform platform_;
  EventRouter router_{[this](const std::string& label, const std::string& script) {
    return platform_.evaluate_script(label, script);
  }};
  EventPlugin plugin_{router_};
};

TEST_F(EventPluginTest, TwoListensWithOneHandlerGiveTwoIdsAndOneEmitReachesBoth) {
  const std::string first = call("listen", R"({"event":"app://state-changed/1","target":{"kind":"Any"},"handler":9})");
  const std::string second = call("listen", R"({"event":"app://state-changed/1","target":{"kind":"Any"},"handler":9})");
  ASSERT_EQ(first.rfind("ok ", 0), 0u) << first;
  // The first id is read from the answer, after the three characters of "ok ", and not assumed;
  // the test fixes only that the next id is one higher.
  const auto id1 = static_cast<std::uint32_t>(std::stoul(first.substr(3)));
  EXPECT_EQ(second, "ok " + std::to_string(id1 + 1));

  EXPECT_EQ(call("emit", R"({"event":"app://state-changed/1"})"), "ok null");
  // One script carries both ids, so the web view is not called once per listener. A missing
  // payload is sent as null.
  EXPECT_EQ(platform_.scripts_for("main").back(),
            emit_script("app://state-changed/1", "null", std::vector<std::uint32_t>{id1, id1 + 1}));

  EXPECT_EQ(call("emit_to", R"({"target":{"kind":"Webview","label":"main"},"event":"app://state-changed/1","payload":{"a":[1,"<\u2028>"]}})"),
            "ok null");
  EXPECT_EQ(platform_.scripts_for("main").back(),
            emit_script("app://state-changed/1", "{\"a\":[1,\"<\xE2\x80\xA8>\"]}", std::vector<std::uint32_t>{id1, id1 + 1}));

  EXPECT_EQ(call("unlisten", R"({"event":"app://state-changed/1","eventId":)" + std::to_string(id1) + "}"), "ok null");
  // An id that was never handed out is accepted in silence; the record count below shows that it
  // removed nothing.
  EXPECT_EQ(call("unlisten", R"({"event":"app://state-changed/1","eventId":4294967295})"), "ok null");
  EXPECT_EQ(router_.records().size(), 1u);
  // An empty event name is valid, and so is 0 as the handler.
  EXPECT_EQ(call("listen", R"({"event":"","target":{"kind":"App"},"handler":0})").rfind("ok ", 0), 0u);
}

TEST_F(EventPluginTest, ArgumentErrors) {
  struct Case {
    const char* command;
    const char* args;
    const char* rejection;
  };
  // The numbers mark the edges of u32: -1 and 4294967296, one above the largest, are integers of a
  // wrong value, while 1.5 and "1" are of a wrong type. Arguments given as an array count as
  // having no keys, so the first key is reported as missing.
  const Case cases[] = {
      {"listen", R"({"event":"a b","target":{"kind":"Any"},"handler":1})",
       "invalid args `event` for command `listen`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {"emit", R"({"event":"a.b"})",
       "invalid args `event` for command `emit`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {"unlisten", R"({"event":"x'); alert(1); ('","eventId":1})",
       "invalid args `event` for command `unlisten`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {"emit_to", R"({"target":{"kind":"Any"},"event":"a\\b"})",
       "invalid args `event` for command `emit_to`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {"emit", R"({})", "invalid args `event` for command `emit`: command emit missing required key event"},
      {"emit", R"({"event":5})",
       "invalid args `event` for command `emit`: invalid type: integer `5`, expected a borrowed string"},
      {"listen", R"({"event":"e","handler":1})",
       "invalid args `target` for command `listen`: command listen missing required key target"},
      {"listen", R"({"event":"e","target":{"kind":"Window"},"handler":1})",
       "invalid args `target` for command `listen`: an event address of kind Window needs a string label"},
      {"listen", R"({"event":"e","target":{"kind":"Any"},"handler":"1"})",
       "invalid args `handler` for command `listen`: invalid type: string \"1\", expected u32"},
      {"listen", R"({"event":"e","target":{"kind":"Any"},"handler":-1})",
       "invalid args `handler` for command `listen`: invalid value: integer `-1`, expected u32"},
      {"listen", R"({"event":"e","target":{"kind":"Any"},"handler":4294967296})",
       "invalid args `handler` for command `listen`: invalid value: integer `4294967296`, expected u32"},
      {"unlisten", R"({"event":"e","eventId":1.5})",
       "invalid args `eventId` for command `unlisten`: invalid type: floating point `1.5`, expected u32"},
      {"emit_to", R"({"event":"e"})", "invalid args `target` for command `emit_to`: command emit_to missing required key target"},
      {"emit", R"(["e"])", "invalid args `event` for command `emit`: command emit missing required key event"},
  };
  for (const auto& c : cases) {
    // The rejection is a JSON string, so the expected text is quoted and escaped by the same
    // writer.
    EXPECT_EQ(call(c.command, c.args), std::string("error ") + json::write(json::Value(c.rejection))) << c.args;
  }
  // Nothing was registered, and no script reached the page.
  EXPECT_EQ(router_.records().size(), 0u);
  EXPECT_TRUE(platform_.scripts_for("main").empty());
}

TEST_F(EventPluginTest, BytesPayloadAndUnknownCommands) {
  // Built by hand because call() parses its arguments as JSON, while this test needs a body of raw
  // bytes.
  std::optional<InvokeResponse> answer;
  Invoke invoke;
  invoke.request.command = "emit";
  // These bytes would read as an empty JSON object, yet a bytes body is refused for what it is and
  // not parsed.
  invoke.request.body = http::Bytes{'{', '}'};
  invoke.webview = {"main", "main"};
  invoke.responder = InvokeResponder([&](InvokeResponse r) { answer = std::move(r); });
  ASSERT_TRUE(plugin_.handle(invoke));
  ASSERT_TRUE(answer && !answer->success);
  EXPECT_EQ(answer->failure, json::Value("invalid args `event` for command `emit`: command emit expected a value for "
                                         "key event but the IPC call used a bytes payload"));

  // Starts as true, so that the false below must have come from handle.
  bool taken = true;
  EXPECT_EQ(call("Listen", "{}", &taken), "unanswered");
  EXPECT_FALSE(taken);
}

TEST_F(EventPluginTest, ACallFromAWebViewThatIsGoneFails) {
  // The web view goes with its window, and the next call still names it as the caller.
  platform_.destroy_window("main");
  EXPECT_EQ(call("listen", R"({"event":"e","target":{"kind":"Any"},"handler":1})"),
            "error \"web view main is gone\"");
  // A listener is recorded only after its script has run, so the failed call leaves nothing
  // behind.
  EXPECT_EQ(router_.records().size(), 0u);
}

}  // namespace
}  // namespace corvanel::bridge
