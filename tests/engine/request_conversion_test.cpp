// A paused request becomes the HTTP request a scheme handler sees, or the
// reason it cannot (which the router answers with 400 "Bad Request").
#include <gtest/gtest.h>

#include "window/engine/request_router.h"

namespace corvanel::window::engine {
namespace {

Result<http::Request> convert_json(const std::string& text) {
  // The parsed element refers to memory owned by the parser and stays valid only until the next
  // parse, so conversion happens within the same call. value() throws on malformed JSON, so each
  // text here must at least parse.
  static simdjson::dom::parser parser;
  return RequestRouter::convert(parser.parse(text).value());
}

TEST(RequestConversion, KeepsMethodUrlHeadersAndTheExactBody) {
  auto request = convert_json(R"({"method":"POST","url":"http://ipc.localhost/x",
      "headers":{"Origin":"https://remote.test","Accept":"a\nb"},
      "hasPostData":true,"postDataEntries":[{"bytes":"AAH/"},{"bytes":"gA=="}]})");
  ASSERT_TRUE(request.ok()) << request.error().message;
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->uri, "http://ipc.localhost/x");
  // The header arrives as Origin and is looked up as origin: names match without regard to case.
  EXPECT_EQ(request->headers.get("origin"), "https://remote.test");
  // Repeated headers, which the engine joins with newlines, come apart again.
  ASSERT_EQ(request->headers.entries().size(), 3u);
  EXPECT_EQ(request->headers.entries()[1], (http::HeaderMap::Entry{"Accept", "a"}));
  EXPECT_EQ(request->headers.entries()[2], (http::HeaderMap::Entry{"Accept", "b"}));
  // Each entry's base64 adds its bytes in order: AAH/ gives 00 01 ff, then gA== gives 80.
  EXPECT_EQ(request->body, (http::Bytes{0x00, 0x01, 0xff, 0x80}));

  auto bodiless = convert_json(R"({"method":"GET","url":"http://bridge.localhost/","headers":{}})");
  ASSERT_TRUE(bodiless.ok());
  EXPECT_TRUE(bodiless->body.empty());
}

TEST(RequestConversion, RefusesWhatCannotBeConverted) {
  // In order: no method, no URL, a header value that is a number, a body announced without
  // entries, an entry without bytes, and bytes outside the base64 alphabet. A missing hasPostData
  // alone is accepted, as the bodiless request above shows.
  const char* cases[] = {
      R"({"url":"http://ipc.localhost/x","headers":{}})",
      R"({"method":"POST","headers":{}})",
      R"({"method":"POST","url":"http://ipc.localhost/x","headers":{"A":1}})",
      R"({"method":"POST","url":"http://ipc.localhost/x","hasPostData":true})",
      R"({"method":"POST","url":"http://ipc.localhost/x","hasPostData":true,"postDataEntries":[{}]})",
      R"({"method":"POST","url":"http://ipc.localhost/x","hasPostData":true,"postDataEntries":[{"bytes":"@@@@"}]})",
  };
  for (const char* text : cases) EXPECT_FALSE(convert_json(text).ok()) << text;
}

}  // namespace
}  // namespace corvanel::window::engine
