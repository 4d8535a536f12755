/*
 * Checks the way of an IPC call over HTTP: parse_ipc_request turns a request into an invoke
 * request or an error text, handle_ipc_request answers it through a responder, and
 * make_ipc_responder turns a command's result into a response. The parser tests start from
 * good_request and spoil one part at a time, except where the order of the checks is the point.
 * The scheme tests capture the response and compare status, headers and body, since the page tells
 * success from failure by these.
 */
#include <gtest/gtest.h>

#include <optional>

#include "bridge/ipc_scheme.h"
#include "bridge/names.h"
#include "bridge/text_checks.h"

namespace corvanel::bridge {
namespace {

http::Request good_request(std::string path = "/greet", std::string body = R"({"name":"x"})") {
  http::Request request;
  request.method = "POST";
  request.uri = "ipc://localhost" + path;
  request.headers.append("Content-Type", "application/json");
  request.headers.append("Bridge-Invoke-Key", "key");
  request.headers.append("Origin", "http://bridge.localhost");
  request.headers.append("Bridge-Callback", "1");
  request.headers.append("Bridge-Error", "2");
  request.body = http::to_bytes(body);
  return request;
}

// An empty result means the request parsed, so comparing with "" asks only whether there was an
// error, whatever its wording.
std::string parse_error(const http::Request& request) {
  auto parsed = parse_ipc_request(request);
  return parsed ? "" : parsed.error().message;
}

TEST(IpcRequest, GoodRequestBecomesAnInvokeRequest) {
  auto parsed = parse_ipc_request(good_request());
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->command, "greet");
  EXPECT_EQ(parsed->callback, 1u);
  EXPECT_EQ(parsed->error, 2u);
  EXPECT_EQ(parsed->invoke_key.text(), "key");
  // The URL comes from the Origin header, not from the request's own URI, whose host is plain
  // localhost.
  EXPECT_EQ(parsed->url->host, "bridge.localhost");
  EXPECT_EQ(std::get<json::Value>(parsed->body), json::Value(json::Object{{"name", json::Value("x")}}));
  EXPECT_EQ(parsed->headers.get("bridge-callback"), "1");
}

TEST(IpcRequest, ChecksRunInOrderAndTheFirstFailureIsTheAnswer) {
  // Each case breaks one header of a request whose later headers are broken
  // too: the text must be the earliest check's.
  struct Case {
    const char* header;
    std::optional<std::string> value;  // nullopt removes the header
    const char* expected;
  };
  const Case cases[] = {
      {"Content-Type", "not a type", "unknown content type"},
      {"Bridge-Invoke-Key", std::nullopt, "missing Bridge-Invoke-Key header"},
      {"Bridge-Invoke-Key", "k\x01y", "Bridge invoke key header value must be a string"},
      {"Origin", std::nullopt, "missing Origin header"},
      {"Origin", "http://b\xC3\xA9.test", "Origin header value must be a string"},
      {"Origin", "not a url", "Origin header is not a valid URL"},
      {"Bridge-Callback", std::nullopt, "missing Bridge-Callback header"},
      {"Bridge-Callback", "\x7F", "Bridge callback header value must be a string"},
      {"Bridge-Callback", "x", "Bridge callback header value must be a numeric string"},
      {"Bridge-Error", std::nullopt, "missing Bridge-Error header"},
      {"Bridge-Error", "\x01", "Bridge error header value must be a string"},
      {"Bridge-Error", "-1", "Bridge error header value must be a numeric string"},
  };
  // Must list the headers in the order the parser checks them; the loop below relies on it to know
  // which ones come later.
  const char* order[] = {"Content-Type", "Bridge-Invoke-Key", "Origin", "Bridge-Callback", "Bridge-Error"};
  for (const auto& c : cases) {
    // The body is broken as well, so a parser that read it before the headers would give the wrong
    // text.
    http::Request request = good_request("/greet", "{not json");
    bool later = false;
    for (const char* header : order) {
      // Tested before the flag is raised, so the header of the case itself is left alone. For
      // Origin, only Bridge-Callback and Bridge-Error are spoiled here, while Content-Type and
      // Bridge-Invoke-Key stay good.
      if (later) request.headers.set(header, "\x01");  // broken in every later check
      if (std::string_view(header) == c.header) later = true;
    }
    if (c.value) {
      request.headers.set(c.header, *c.value);
    } else {
      // Removal is done by copying the entries with other names into a new map, since an empty
      // value would not be the same as a missing header.
      http::HeaderMap kept;
      for (const auto& [name, value] : request.headers.entries()) {
        if (!http::names_equal(name, c.header)) kept.append(name, value);
      }
      request.headers = kept;
    }
    EXPECT_EQ(parse_error(request), c.expected) << c.header;
  }
  // The body, and with it the media type's support, is checked last.
  EXPECT_NE(parse_error(good_request("/greet", "{not json")), "");
  http::Request html = good_request();
  html.headers.set("Content-Type", "text/html");
  EXPECT_EQ(parse_error(html), "content type text/html is not implemented");
  // Now two things are wrong, and the header error wins: an unsupported but well-formed type is
  // reported only after the headers pass, unlike "not a type", which fails first.
  html.headers.set("Bridge-Error", "x");
  EXPECT_EQ(parse_error(html), "Bridge error header value must be a numeric string");
}

// Header texts are checked several bytes at a time: a byte outside printable
// ASCII is found wherever it falls, and a tab or the printable edges pass.
TEST(IpcRequest, VisibleAsciiCheckFindsABadByteAnywhere) {
  const std::string run = "abcdefghijklmnopqrs";
  for (const char byte : {'\0', '\x1f', '\x7f', '\x80', '\xff', '\t', ' ', '~'}) {
    const bool visible = byte == '\t' || byte == ' ' || byte == '~';
    // Runs up to and including the size, so the byte is also tried after the last letter: 19
    // letters give 20 positions.
    for (std::size_t at = 0; at <= run.size(); ++at) {
      const std::string text = run.substr(0, at) + byte + run.substr(at);
      EXPECT_EQ(is_visible_ascii(text), visible) << at << " " << static_cast<int>(static_cast<unsigned char>(byte));
    }
  }
}

TEST(IpcRequest, NumericHeaders) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> expected;
  };
  // A value is decimal digits with at most one plus in front, and must fit 32 bits. Leading zeros
  // do not count towards the size, so 0004294967295 passes, while 4294967296 is refused rather
  // than wrapped to 0. The characters '/' and ':' are the ASCII neighbours of '0' and '9', where a
  // range check off by one would show.
  const Case cases[] = {
      {"+7", 7}, {"7", 7}, {"0", 0}, {"0004294967295", 4294967295u}, {"4294967295", 4294967295u},
      {"4294967296", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
      {" 7", std::nullopt}, {"7 ", std::nullopt}, {"++7", std::nullopt}, {"0x10", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      // Eight digits are read at once: a wrong byte at either end of them or
      // inside, and runs of eight past the limit or of leading zeros.
      {"12345678", 12345678}, {"123456789", 123456789}, {"/2345678", std::nullopt}, {"1234567:", std::nullopt},
      {"1234 678", std::nullopt}, {"123456789x", std::nullopt}, {"4294967295000000", std::nullopt},
      {"00000000000000004294967295", 4294967295u},
  };
  for (const auto& c : cases) {
    http::Request request = good_request();
    request.headers.set("Bridge-Callback", c.text);
    auto parsed = parse_ipc_request(request);
    if (c.expected) {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(parsed->callback, *c.expected) << c.text;
    } else {
      EXPECT_EQ(parse_error(request), "Bridge callback header value must be a numeric string") << c.text;
    }
  }
}

TEST(IpcRequest, CommandIsThePercentDecodedPathWithInvalidUtf8Replaced) {
  struct Case {
    const char* path;
    const char* command;
  };
  // Only the leading slash and the query are dropped; an encoded slash becomes part of the name.
  // The cut sequence E2 82 yields one replacement character, not one per byte, and a percent sign
  // without two hex digits stays as it is. An empty path is an empty command, not a parse error.
  const Case cases[] = {
      {"/plugin%3Aevent%7Clisten", "plugin:event|listen"},
      {"/greet?x=1", "greet"},
      {"/a%20b%2Fc", "a b/c"},
      {"/bad%FFbyte", "bad\xEF\xBF\xBD" "byte"},
      {"/cut%E2%82", "cut\xEF\xBF\xBD"},
      {"/100%", "100%"},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_ipc_request(good_request(c.path));
    ASSERT_TRUE(parsed) << c.path;
    EXPECT_EQ(parsed->command, c.command) << c.path;
  }
}

TEST(IpcRequest, BodyFormsFollowTheContentType) {
  // No body at all counts as an empty object, whereas the text null below stays a JSON null.
  http::Request empty_json = good_request("/greet", "");
  EXPECT_EQ(std::get<json::Value>(parse_ipc_request(empty_json)->body), json::Value(json::Object{}));

  http::Request null_json = good_request("/greet", "null");
  EXPECT_TRUE(std::get<json::Value>(parse_ipc_request(null_json)->body).is_null());

  // The empty string stands for a request without the header. A type with non-ASCII bytes is
  // treated like a missing one, and all three keep the body as raw bytes even though it would
  // parse as JSON.
  for (const char* type : {"", "application/octet-stream", "caf\xC3\xA9/x"}) {
    http::Request raw = good_request("/greet", "{\"name\":\"x\"}");
    if (*type == '\0') {
      http::HeaderMap kept;
      for (const auto& [name, value] : raw.headers.entries()) {
        if (!http::names_equal(name, "Content-Type")) kept.append(name, value);
      }
      raw.headers = kept;
    } else {
      raw.headers.set("Content-Type", type);
    }
    auto parsed = parse_ipc_request(raw);
    ASSERT_TRUE(parsed) << type;
    EXPECT_EQ(std::get<http::Bytes>(parsed->body), http::to_bytes("{\"name\":\"x\"}")) << type;
  }

  http::Request with_charset = good_request();
  // The media type is matched without regard to case or parameters.
  with_charset.headers.set("Content-Type", "Application/JSON; charset=utf-8");
  EXPECT_TRUE(std::holds_alternative<json::Value>(parse_ipc_request(with_charset)->body));

  // Nesting of 5000 levels has to come back as an error value instead of exhausting the stack.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  EXPECT_NE(parse_error(good_request("/greet", deep)), "");
  EXPECT_NE(parse_error(good_request("/greet", "\"\xFF\"")), "");
}

// The responder holds a pointer to this object, so the object must stay in place until the
// responder has been called or dropped.
struct Captured {
  std::optional<http::Response> response;
  http::Responder responder() {
    return [this](http::Response r) { response = std::move(r); };
  }
};

TEST(IpcScheme, OptionsAndOtherMethodsAndCorsOnEveryAnswer) {
  // Same key as good_request sends, so the last request below gets as far as the command lookup.
  Dispatcher dispatcher("key");
  const WebViewLookup lookup = [](const std::string& label) -> std::optional<WebViewRef> {
    if (label == "gone") return std::nullopt;
    return WebViewRef{"main", label};
  };
  // The capture is local, so the answer has to arrive before handle_ipc_request returns. Without
  // one, the default response lets the later checks fail normally rather than read an empty
  // optional.
  auto serve = [&](http::Request request, const std::string& label = "main") {
    Captured captured;
    handle_ipc_request(dispatcher, lookup, label, std::move(request), captured.responder());
    EXPECT_TRUE(captured.response.has_value());
    return captured.response.value_or(http::Response{});
  };
  auto body = [](const http::Response& r) { return std::string(r.body.begin(), r.body.end()); };
  auto expect_cors = [](const http::Response& r) {
    EXPECT_EQ(r.headers.get("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(r.headers.get("Access-Control-Expose-Headers"), "Bridge-Response");
  };

  http::Request options = good_request();
  options.method = "OPTIONS";
  const http::Response preflight = serve(options);
  EXPECT_EQ(preflight.status, 200);
  EXPECT_TRUE(preflight.body.empty());
  EXPECT_EQ(preflight.headers.get("Access-Control-Allow-Headers"), "*");
  expect_cors(preflight);

  http::Request get = good_request();
  get.method = "GET";
  const http::Response refused = serve(get);
  EXPECT_EQ(refused.status, 405);
  EXPECT_EQ(refused.headers.get("Content-Type"), "text/plain");
  EXPECT_EQ(body(refused), "only POST and OPTIONS are allowed");
  expect_cors(refused);

  const http::Response gone = serve(good_request(), "gone");
  EXPECT_EQ(gone.status, 500);
  EXPECT_EQ(body(gone), "failed to acquire webview reference");
  expect_cors(gone);

  http::Request bad = good_request();
  bad.headers.set("Bridge-Error", "x");
  const http::Response malformed = serve(bad);
  EXPECT_EQ(malformed.status, 500);
  EXPECT_EQ(malformed.headers.get("Content-Type"), "text/plain");
  EXPECT_EQ(body(malformed), "Bridge error header value must be a numeric string");
  // A malformed request has status 500 and no Bridge-Response, which sets it apart from a
  // command's rejection: that has status 200 and the header set to error.
  EXPECT_FALSE(malformed.headers.contains("Bridge-Response"));
  expect_cors(malformed);

  // No application handler: the dispatch's own rejection comes back as JSON.
  const http::Response not_found = serve(good_request());
  EXPECT_EQ(not_found.status, 200);
  EXPECT_EQ(not_found.headers.get("Bridge-Response"), "error");
  EXPECT_EQ(body(not_found), "\"Command greet not found\"");
  expect_cors(not_found);
}

TEST(IpcScheme, AnswerTable) {
  struct Case {
    InvokeResponse response;
    const char* content_type;
    const char* bridge_response;
    // A std::string rather than a C string, because the binary case begins with a zero byte and
    // would otherwise compare as empty.
    std::string body;
  };
  // A result's JSON text is sent as written: the 21-digit number keeps its digits instead of
  // passing through a numeric type. Text that is not valid JSON, the empty text included, turns a
  // success into an error.
  const Case cases[] = {
      {InvokeResponse::ok(JsonText{"\"hi\""}), "application/json", "ok", "\"hi\""},
      {InvokeResponse::ok(JsonText{"[100000000000000000000]"}), "application/json", "ok", "[100000000000000000000]"},
      // The page's bridge could not read these and would send the call again.
      {InvokeResponse::ok(JsonText{"Hello"}), "application/json", "error", "\"the command's result is not valid JSON\""},
      {InvokeResponse::ok(JsonText{""}), "application/json", "error", "\"the command's result is not valid JSON\""},
      {InvokeResponse::ok(http::Bytes{0, 255}), "application/octet-stream", "ok", std::string("\0\xFF", 2)},
      {InvokeResponse::error(json::Value("no")), "application/json", "error", "\"no\""},
      {InvokeResponse::error(json::Value(json::Object{{"code", json::Value(1)}})), "application/json", "error",
       "{\"code\":1}"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so an answer left from the previous one cannot hide a responder that
    // sent nothing.
    std::optional<http::Response> sent;
    InvokeResponder responder = make_ipc_responder([&](http::Response r) { sent = std::move(r); });
    responder.respond(c.response);
    ASSERT_TRUE(sent);
    SCOPED_TRACE(c.body);
    EXPECT_EQ(sent->status, 200);
    EXPECT_EQ(sent->headers.get("Content-Type"), c.content_type);
    EXPECT_EQ(sent->headers.get("Bridge-Response"), c.bridge_response);
    EXPECT_EQ(std::string(sent->body.begin(), sent->body.end()), c.body);
    EXPECT_EQ(sent->headers.get("Access-Control-Allow-Origin"), "*");
  }
}

}  // namespace
}  // namespace corvanel::bridge
