/*
 * Checks how a command's arguments are read out of a request body and how the greet command
 * answers the page. The first tests call decode_argument directly, with JSON bodies parsed by
 * request_with_json or with raw bytes, and compare exact error texts. CommandArguments is then
 * tested as a wrapper that puts the argument and command names in front of those texts. The last
 * test sends whole requests through AppCommandHandler with run_app_command, which catches the
 * response through a shared Answer. Wording matters throughout, since expected messages are
 * compared character by character.
 */
#include <gtest/gtest.h>

#include <optional>

#include "commands/app_command_handler.h"
#include "commands/arguments.h"

namespace corvanel::commands {
namespace {

// The request always names greet, even when a test reads it as another command. The listen
// messages further down show that error texts take the command name from the argument passed by
// the caller, not from this field.
bridge::InvokeRequest request_with(bridge::InvokeBody body) {
  bridge::InvokeRequest request;
  request.command = "greet";
  request.body = std::move(body);
  return request;
}

// A body that does not parse records a test failure with its text, then goes on with a default
// json::Value, so the remaining cases still run.
bridge::InvokeRequest request_with_json(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed) << text;
  return request_with(parsed ? std::move(parsed).value() : json::Value());
}

TEST(DecodeArgument, Table) {
  struct Case {
    const char* body;  // JSON, or "bytes:" for a raw body
    const char* outcome;  // the text, or "error: " + message
  };
  // Key lookup is case-sensitive, and the first of two equal keys wins. A JSON body that is not an
  // object counts as lacking the key, while a bytes body has its own message. Whole numbers stay
  // integers from -9223372036854775808 to 18446744073709551615. One step outside that range they
  // are reported as floating point, so -9223372036854775809 shows up rounded to
  // -9223372036854775808.0. An exponent or a decimal point also makes a number floating point, so
  // 1e2 reads as 100.0.
  const Case cases[] = {
      {R"({"name":"World"})", "World"},
      {R"({"name":""})", ""},
      {R"({"name":"a\"b\nc","extra":5})", "a\"b\nc"},
      {R"({"name":"first","name":"second"})", "first"},
      {R"({"Name":"x","NAME":"y"})", "error: command greet missing required key name"},
      {R"([])", "error: command greet missing required key name"},
      {R"("name")", "error: command greet missing required key name"},
      {R"(null)", "error: command greet missing required key name"},
      {"bytes:{\"name\":\"x\"}", "error: command greet expected a value for key name but the IPC call used a bytes payload"},
      {R"({"name":5})", "error: invalid type: integer `5`, expected a borrowed string"},
      {R"({"name":-5})", "error: invalid type: integer `-5`, expected a borrowed string"},
      {R"({"name":18446744073709551615})", "error: invalid type: integer `18446744073709551615`, expected a borrowed string"},
      {R"({"name":2.5})", "error: invalid type: floating point `2.5`, expected a borrowed string"},
      {R"({"name":1e2})", "error: invalid type: floating point `100.0`, expected a borrowed string"},
      {R"({"name":1.0})", "error: invalid type: floating point `1.0`, expected a borrowed string"},
      {R"({"name":0.1})", "error: invalid type: floating point `0.1`, expected a borrowed string"},
      {R"({"name":-9223372036854775808})", "error: invalid type: integer `-9223372036854775808`, expected a borrowed string"},
      {R"({"name":100000000000000000000})",
       "error: invalid type: floating point `100000000000000000000.0`, expected a borrowed string"},
      {R"({"name":-9223372036854775809})",
       "error: invalid type: floating point `-9223372036854775808.0`, expected a borrowed string"},
      {R"({"name":null})", "error: invalid type: null, expected a borrowed string"},
      {R"({"name":true})", "error: invalid type: boolean `true`, expected a borrowed string"},
      {R"({"name":false})", "error: invalid type: boolean `false`, expected a borrowed string"},
      {R"({"name":[]})", "error: invalid type: sequence, expected a borrowed string"},
      {R"({"name":{}})", "error: invalid type: map, expected a borrowed string"},
  };
  for (const auto& c : cases) {
    const std::string_view body = c.body;
    // The marker "bytes:" is six characters long, so substr(6) leaves just the payload. The
    // payload in the table is itself valid JSON, which shows that a bytes body is refused for its
    // kind and not for its content.
    const bridge::InvokeRequest request = body.starts_with("bytes:")
                                              ? request_with(http::to_bytes(body.substr(6)))
                                              : request_with_json(body);
    auto decoded = decode_argument("greet", "name", request);
    // The decoded value only refers to text inside the request, so it is copied into a string
    // while this iteration's request is still alive.
    const std::string outcome = decoded ? std::string(*decoded) : "error: " + decoded.error().message;
    EXPECT_EQ(outcome, c.outcome) << c.body;
  }
  // An empty key name is reported before any lookup. Otherwise the empty object would give the
  // missing required key message instead.
  EXPECT_EQ(decode_argument("greet", "", request_with_json("{}")).error().message,
            "command greet has an argument with no name with a non-optional value");
}

TEST(DecodeArgument, BorrowsTheRequestsText) {
  const bridge::InvokeRequest request = request_with_json(R"({"name":"World"})");
  auto decoded = decode_argument("greet", "name", request);
  ASSERT_TRUE(decoded);
  // Comparing addresses rather than characters proves that no copy was made. The result is
  // therefore valid only as long as the request and its body stay in place.
  EXPECT_EQ(decoded->data(), std::get<json::Value>(request.body).find("name")->as_string().data());
}

TEST(CommandArguments, WrapsFailuresForThePage) {
  // The value of big is 4294967296, one more than the largest u32, and id is one below the
  // smallest, so both ends of the range are covered.
  const bridge::InvokeRequest request = request_with_json(R"({"id":-1,"big":4294967296,"ok":7,"s":"x","n":null})");
  const CommandArguments arguments("listen", request);
  EXPECT_EQ(*arguments.u32("ok"), 7u);
  EXPECT_EQ(arguments.u32("id").error().message,
            "invalid args `id` for command `listen`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(arguments.u32("big").error().message,
            "invalid args `big` for command `listen`: invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(arguments.u32("s").error().message,
            "invalid args `s` for command `listen`: invalid type: string \"x\", expected u32");
  EXPECT_EQ(arguments.string("gone").error().message,
            "invalid args `gone` for command `listen`: command listen missing required key gone");
  // The outer dereference opens the result and the inner value is a pointer. An explicit null and
  // an absent key both succeed with a null pointer, so callers cannot tell them apart and must
  // check the pointer before using it.
  EXPECT_EQ(*arguments.optional_value("n"), nullptr);
  EXPECT_EQ(*arguments.optional_value("gone"), nullptr);
  EXPECT_EQ((*arguments.optional_value("ok"))->as_number().signed_value, 7);
}

// An empty response means the responder was never called, which differs from an answer that
// reports failure.
struct Answer {
  std::optional<bridge::InvokeResponse> response;
};

std::pair<bool, std::string> run_app_command(std::string command, bridge::InvokeBody body) {
  auto answer = std::make_shared<Answer>();
  bridge::Invoke invoke;
  invoke.request.command = std::move(command);
  invoke.request.body = std::move(body);
  // The lambda holds its own share of the answer, so the storage stays valid wherever the handler
  // moves the responder and however long it keeps it.
  invoke.responder = bridge::InvokeResponder([answer](bridge::InvokeResponse r) { answer->response = std::move(r); });
  const bool taken = AppCommandHandler{}(invoke);
  // Only an answer given before the handler returns is seen here. Without one the text is empty,
  // whether or not the command was taken.
  if (!answer->response) return {taken, ""};
  const auto& r = *answer->response;
  // A success must carry JsonText, as std::get throws for another body kind. The prefixes "ok "
  // and "error " keep a successful string apart from a failure with the same text.
  return {taken, r.success ? "ok " + std::get<bridge::JsonText>(r.body).text : "error " + json::write(r.failure)};
}

TEST(Greet, AnswersWithTheGreetingAsJsonText) {
  EXPECT_EQ(greet("World"), "Hello, World! You've been greeted from Native!");
  EXPECT_EQ(run_app_command("greet", *json::parse(R"({"name":"World"})")),
            std::make_pair(true, std::string(R"(ok "Hello, World! You've been greeted from Native!")")));
  // The quote, the line feed and the control character U+0001 are escaped again in the answer,
  // while U+00E9 comes out as its two raw UTF-8 bytes, C3 A9.
  EXPECT_EQ(run_app_command("greet", *json::parse(R"({"name":"a\"b\nc\u0001\u00e9"})")).second,
            "ok \"Hello, a\\\"b\\nc\\u0001\xC3\xA9! You've been greeted from Native!\"");
  EXPECT_EQ(run_app_command("greet", *json::parse(R"({"name":5})")).second,
            R"(error "invalid args `name` for command `greet`: invalid type: integer `5`, expected a borrowed string")");
  EXPECT_EQ(run_app_command("greet", http::Bytes{'{', '}'}).second,
            R"(error "invalid args `name` for command `greet`: command greet expected a value for key name but the IPC call used a bytes payload")");
  // Command names are case-sensitive. For a name it does not know the handler returns false and
  // leaves the responder uncalled, hence the empty text.
  EXPECT_EQ(run_app_command("Greet", *json::parse("{}")), std::make_pair(false, std::string()));
}

}  // namespace
}  // namespace corvanel::commands
