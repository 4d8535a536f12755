#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/callback_script.h"
#include "bridge/document_tracker.h"
#include "bridge/web_message.h"

namespace corvanel::bridge {
namespace {

TEST(WebMessage, DecodesTheMessageForm) {
  // Holds the edges of what is accepted: the highest 32-bit id, id 0, and an unknown member,
  // extra, that is ignored.
  auto parsed = parse_web_message(
      R"({"cmd":"greet","callback":4294967295,"error":0,"payload":{"name":"x"},"extra":1,)"
      R"("options":{"headers":{"Bridge-Channel-Id":"3"},"customProtocolIpcBlocked":true},"__BRIDGE_INVOKE_KEY__":"k"})");
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->request.command, "greet");
  EXPECT_EQ(parsed->request.callback, 4294967295u);
  EXPECT_EQ(parsed->request.error, 0u);
  EXPECT_EQ(parsed->request.invoke_key.text(), "k");
  EXPECT_EQ(parsed->request.headers.get("bridge-channel-id"), "3");
  EXPECT_TRUE(parsed->custom_protocol_ipc_blocked);
  EXPECT_EQ(std::get<json::Value>(parsed->request.body), json::Value(json::Object{{"name", json::Value("x")}}));

  auto plain = parse_web_message(R"({"cmd":"greet","callback":1,"error":2,"payload":null,"__BRIDGE_INVOKE_KEY__":"k"})");
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_FALSE(plain->custom_protocol_ipc_blocked);
  EXPECT_TRUE(plain->request.headers.empty());
  EXPECT_TRUE(std::get<json::Value>(plain->request.body).is_null());

  // An integer beyond 64 bits is an ordinary number to a page.
  auto big = parse_web_message(
      R"({"cmd":"greet","callback":1,"error":2,"payload":{"n":123456789012345678901234567890},"__BRIDGE_INVOKE_KEY__":"k"})");
  ASSERT_TRUE(big) << big.error().message;
  const json::Value* n = std::get<json::Value>(big->request.body).find("n");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->as_number(), json::Number::of_double(123456789012345678901234567890.0));
}

TEST(WebMessage, RefusesMalformedMessages) {
  // A valid tail for the cases that append it, so that their fault lies in the part before it; the
  // first parse below proves the tail good.
  const std::string rest = R"("payload":{},"__BRIDGE_INVOKE_KEY__":"k"})";
  struct Case {
    std::string text;
    std::string expected;  // empty: any message
  };
  ASSERT_TRUE(parse_web_message(R"({"cmd":"a","callback":1,"error":2,)" + rest));
  // 4294967296 is one above the highest 32-bit id. The case with two cmd members lacks callback as
  // well, yet the duplicate is what gets reported. The last two, a cut-off text and 3000 nested
  // arrays, need only give some error.
  const std::vector<Case> cases = {
      {R"({"cmd":"a","callback":1,"error":2,"options":{"headers":{"a b":"x"}},)" + rest, "invalid header `a b` `x`"},
      {R"({"cmd":"a","callback":1,"error":2,"options":{"headers":{"a":"x\ny"}},)" + rest, "invalid header `a` `x\ny`"},
      {R"({"cmd":"a","callback":1,"error":2,"options":{"headers":{"a":1}},)" + rest,
       "invalid type for `options.headers`: expected string values"},
      {R"({"cmd":"a","callback":1,"error":2,"options":{"headers":[]},)" + rest,
       "invalid type for `options.headers`: expected an object"},
      {R"({"cmd":"a","callback":1,"error":2,"options":{"headers":null,"headers":{}},)" + rest,
       "duplicate field `headers`"},
      {R"({"cmd":"a","callback":1,"error":2,"options":5,)" + rest, "invalid type for `options`: expected an object"},
      {R"({"cmd":"a","callback":-1,"error":2,)" + rest, "invalid type for `callback`: expected an unsigned 32-bit number"},
      {R"({"cmd":"a","callback":4294967296,"error":2,)" + rest,
       "invalid type for `callback`: expected an unsigned 32-bit number"},
      {R"({"cmd":"a","callback":1.5,"error":2,)" + rest, "invalid type for `callback`: expected an unsigned 32-bit number"},
      {R"({"cmd":"a","callback":1,"error":"2",)" + rest, "invalid type for `error`: expected an unsigned 32-bit number"},
      {R"({"cmd":1,"callback":1,"error":2,)" + rest, "invalid type for `cmd`: expected a string"},
      {R"({"callback":1,"error":2,)" + rest, "missing field `cmd`"},
      {R"({"cmd":"a","error":2,)" + rest, "missing field `callback`"},
      // A repeated member is refused before anything is missing.
      {R"({"cmd":"a","cmd":"b","error":2,)" + rest, "duplicate field `cmd`"},
      {R"({"cmd":"a","callback":1,"error":2,"payload":{}})", "missing field `__BRIDGE_INVOKE_KEY__`"},
      {R"({"cmd":"a","callback":1,"error":2,"__BRIDGE_INVOKE_KEY__":"k"})", "missing field `payload`"},
      {R"({"cmd":"a","callback":1,"error":2,"payload":{},"__BRIDGE_INVOKE_KEY__":1})",
       "invalid type for `__BRIDGE_INVOKE_KEY__`: expected a string"},
      {R"({"cmd":"a","callback":1,"error":2,"options":{"customProtocolIpcBlocked":"yes"},)" + rest,
       "invalid type for `customProtocolIpcBlocked`: expected a boolean"},
      {R"([1,2])", "invalid message: expected an object"},
      {R"({"cmd":)", ""},
      {std::string(3000, '[') + std::string(3000, ']'), ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_web_message(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_FALSE(parsed.error().message.empty());
    if (!c.expected.empty()) {
      EXPECT_EQ(parsed.error().message, c.expected);
    }
  }
}

TEST(WebMessage, MalformedMessageGivesOnlyAConsoleErrorInThePage) {
  Dispatcher dispatcher("k");
  ChannelDataQueue queue;
  std::vector<std::string> scripts;
  const ScriptRunner run = [&](std::string script) { scripts.push_back(std::move(script)); };
  const WebViewLookup lookup = [](const std::string& label) { return std::optional(WebViewRef{"main", label}); };
  // Once the JSON is read the header name is x"</script>, which is not a valid one. Ids 1 and 2
  // are readable here, yet neither slot is called.
  handle_web_message(dispatcher, lookup, "main", "http://bridge.localhost/",
                     R"({"cmd":"a","callback":1,"error":2,"payload":{},"options":{"headers":{"x\"</script>":"v"}},"__BRIDGE_INVOKE_KEY__":"k"})",
                     run, queue);
  ASSERT_EQ(scripts.size(), 1u);
  // The quote from the header name is escaped, so it cannot end the string literal in the script.
  EXPECT_EQ(scripts[0], R"(console.error("invalid header `x\"</script>` `v`"))");

  scripts.clear();
  // With no web view under the label there is no page to tell, so even the console error is left
  // out.
  const WebViewLookup none = [](const std::string&) -> std::optional<WebViewRef> { return std::nullopt; };
  handle_web_message(dispatcher, none, "main", "http://bridge.localhost/", "{", run, queue);
  EXPECT_TRUE(scripts.empty());
}

// The whole text, byte for byte, for ids of every width: the script is
// written in place at a size worked out beforehand.
TEST(CallbackScript, WholeTextForIdsOfEveryWidth) {
  // The ids have 1, 1, 9 and 10 digits. Each appears three times in its script, so a size that
  // ignored the width would be wrong by three characters per digit. An empty value gives an empty
  // argument list.
  const struct {
    std::uint32_t id;
    std::string_view value;
  } cases[] = {{0, "null"}, {7, "\"x\""}, {123456789, R"({"a":[1,2]})"}, {4294967295u, ""}};
  for (const auto& c : cases) {
    const std::string id = std::to_string(c.id);
    EXPECT_EQ(callback_script(c.id, c.value),
              "void (window[\"_" + id + "\"] ? window[\"_" + id + "\"](" + std::string(c.value) +
                  ") : console.warn(\"[BRIDGE] Couldn't find callback id " + id +
                  " in window. This happens when the app is reloaded while Native is running an asynchronous "
                  "operation.\"))");
  }
}

class WebMessageAnswers : public ::testing::Test {
 protected:
  std::vector<std::string> answer(const std::string& command, bool blocked, InvokeResponse response) {
    std::vector<std::string> scripts;
    InvokeResponder responder = make_web_message_responder(
        WebMessageCall{command, 10, 20, blocked, CallingPage{"main"}, {}},
        [&](std::string script) { scripts.push_back(std::move(script)); }, queue_);
    responder.respond(std::move(response));
    return scripts;
  }
  static bool calls_slot_with(const std::string& script, std::uint32_t id, const std::string& value) {
    return script.starts_with("void (window[\"_" + std::to_string(id) + "\"] ? window[\"_" + std::to_string(id) +
                              "\"](" + value + ") : ");
  }
  ChannelDataQueue queue_;
};

TEST_F(WebMessageAnswers, AnswersForADocumentThatWentAreDropped) {
  DocumentTracker documents;
  std::vector<std::string> scripts;
  const auto responder_for_current = [&] {
    WebMessageCall call{"x", 10, 20, false, CallingPage{"main"}, documents.current_document_check("main")};
    return make_web_message_responder(
        std::move(call), [&](std::string script) { scripts.push_back(std::move(script)); }, queue_);
  };
  auto before = responder_for_current();
  auto large = responder_for_current();
  documents.replaced("other");  // another web view's document changes nothing here
  auto after_other = responder_for_current();
  after_other.resolve_json("1");
  EXPECT_EQ(scripts.size(), 1u);

  documents.replaced("main");
  before.resolve_json("2");
  large.resolve_json("[\"" + std::string(9000, 'x') + "\"]");
  EXPECT_EQ(scripts.size(), 1u) << "no script for the next document";
  EXPECT_EQ(queue_.size(), 0u) << "nothing queued for a fetch that will not come";

  auto current = responder_for_current();
  current.resolve_json("3");
  EXPECT_EQ(scripts.size(), 2u);
}

TEST_F(WebMessageAnswers, FailuresGoToTheErrorSlot) {
  const auto scripts = answer("greet", false, InvokeResponse::error(json::Value("bad \"one\"")));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_TRUE(calls_slot_with(scripts[0], 20, R"("bad \"one\"")")) << scripts[0];
  EXPECT_NE(scripts[0].find("console.warn(\"[BRIDGE] Couldn't find callback id 20 in window. This happens when the app "
                            "is reloaded while Native is running an asynchronous operation.\")"),
            std::string::npos);
}

TEST_F(WebMessageAnswers, StructuredResultsTakeTheCallbackChannelUnlessBlocked) {
  const std::string object = R"({"a":1})";
  const auto channel = answer("x", false, InvokeResponse::ok(JsonText{object}));
  ASSERT_EQ(channel.size(), 1u);
  EXPECT_EQ(channel[0], "window['_10'](" + object + ")");

  // The same object takes the direct call when blocked is false and the callback script when it is
  // true.
  const auto blocked = answer("x", true, InvokeResponse::ok(JsonText{object}));
  EXPECT_TRUE(calls_slot_with(blocked.at(0), 10, object));

  // The bracket is inside a JSON string; the value starts with a quote, so it counts as a string
  // and takes the callback script even when not blocked.
  const auto string = answer("x", false, InvokeResponse::ok(JsonText{R"("[not an array")"}));
  EXPECT_TRUE(calls_slot_with(string.at(0), 10, R"("[not an array")"));

  // Bytes reach the page as an ArrayBuffer in the direct call, but as a plain array of numbers in
  // the callback script.
  const auto bytes = answer("x", false, InvokeResponse::ok(http::Bytes{1, 2, 3}));
  EXPECT_EQ(bytes.at(0), "window['_10'](new Uint8Array([1,2,3]).buffer)");
  const auto blocked_bytes = answer("x", true, InvokeResponse::ok(http::Bytes{1, 2, 3}));
  EXPECT_TRUE(calls_slot_with(blocked_bytes.at(0), 10, "[1,2,3]"));
}

TEST_F(WebMessageAnswers, ChannelFetchAlwaysAnswersWithTheCallbackScript) {
  // This command is how the page fetches a queued body. Sent over the channel, a large answer
  // would be queued again and need yet another fetch.
  const auto json = answer("plugin:__BRIDGE_CHANNEL__|fetch", false, InvokeResponse::ok(JsonText{"[1]"}));
  EXPECT_TRUE(calls_slot_with(json.at(0), 10, "[1]"));
  const auto bytes = answer("plugin:__BRIDGE_CHANNEL__|fetch", false, InvokeResponse::ok(http::Bytes{7}));
  EXPECT_TRUE(calls_slot_with(bytes.at(0), 10, "[7]"));
  EXPECT_EQ(queue_.size(), 0u);
}

TEST_F(WebMessageAnswers, LongStructuredValuesAreWrittenAsJsonParseCalls) {
  auto array_of_length = [](std::size_t length) {
    std::string text = "[\"";
    // The brackets and quotes make up the other 4 characters, so length 10240 takes 10236 x's.
    text.append(length - 4, 'x');
    text += "\"]";
    return text;
  };
  const std::string at_limit = array_of_length(10240);
  const std::string over_limit = array_of_length(10241);
  EXPECT_TRUE(calls_slot_with(answer("x", true, InvokeResponse::ok(JsonText{at_limit})).at(0), 10, at_limit));
  EXPECT_TRUE(calls_slot_with(answer("x", true, InvokeResponse::ok(JsonText{over_limit})).at(0), 10,
                              "JSON.parse('" + over_limit + "')"));
  // Length alone does not bring in JSON.parse: a string of 20002 characters is written as it is.
  const std::string long_string = "\"" + std::string(20000, 'y') + "\"";
  EXPECT_TRUE(calls_slot_with(answer("x", true, InvokeResponse::ok(JsonText{long_string})).at(0), 10, long_string));

  std::string escaped_value = R"(["it's \"q\" \\"])";
  escaped_value.insert(2, 10300, 'z');
  std::string literal;
  append_script_value(literal, escaped_value);
  EXPECT_TRUE(literal.starts_with("JSON.parse('[\"zzz"));
  // The text sits in a single-quoted literal, so its backslashes are doubled and the single quote
  // is escaped; the two backslashes before the last quote become four. JavaScript undoes one layer
  // and JSON.parse the other.
  EXPECT_TRUE(literal.ends_with(R"(it\'s \\"q\\" \\\\"]'))")) << literal.substr(literal.size() - 30);
}

TEST_F(WebMessageAnswers, InvalidJsonResultsNeverReachAScript) {
  // Written into a script as it stands, this text would close the call and start another. The page
  // gets a fixed error in slot 20 instead.
  const auto scripts = answer("x", true, InvokeResponse::ok(JsonText{"1); alert(1"}));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_TRUE(calls_slot_with(scripts[0], 20, "\"the command's result is not valid JSON\"")) << scripts[0];
}

TEST_F(WebMessageAnswers, CallbackChannelSizeLimits) {
  auto object_of_length = [](std::size_t length) {
    std::string text = "{\"a\":\"";
    text.append(length - 8, 'x');
    text += "\"}";
    return text;
  };
  const auto direct = answer("x", false, InvokeResponse::ok(JsonText{object_of_length(8191)}));
  EXPECT_TRUE(direct.at(0).starts_with("window['_10']({\"a\""));
  EXPECT_EQ(queue_.size(), 0u);
  // One character more than the last direct size: 8191 is written into the script, 8192 is queued,
  // and the script fetches it by its id, 0.
  const auto queued = answer("x", false, InvokeResponse::ok(JsonText{object_of_length(8192)}));
  EXPECT_EQ(queued.at(0),
            "window.__BRIDGE_INTERNALS__.invoke(\"plugin:__BRIDGE_CHANNEL__|fetch\", null, { headers: { "
            "\"Bridge-Channel-Id\": \"0\" } }).then(function (response) { window['_10'](response) "
            "}).catch(console.error)");
  EXPECT_EQ(queue_.size(), 1u);

  // Bytes have their own limit: 1023 are written out, 1024 are queued under the next id, 1.
  EXPECT_TRUE(answer("x", false, InvokeResponse::ok(http::Bytes(1023, 1))).at(0).starts_with("window['_10'](new Uint8Array(["));
  EXPECT_EQ(queue_.size(), 1u);
  EXPECT_NE(answer("x", false, InvokeResponse::ok(http::Bytes(1024, 1))).at(0).find("\"Bridge-Channel-Id\": \"1\""),
            std::string::npos);
  EXPECT_EQ(queue_.size(), 2u);
}

}  // namespace
}  // namespace corvanel::bridge
