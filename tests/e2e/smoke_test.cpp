/*
 * Loads one local page and checks both directions: a message the page posts, then a value the host
 * evaluates in it.
 */
#include "engine_fixture.h"

namespace corvanel::e2e {
namespace {

TEST_F(EngineTest, Smoke) {
  serve_local("/index.html", page("<p>hi</p>", "window.chrome.webview.postMessage('hello');"));
  auto& view = open("bridge://localhost/index.html");
  auto message = view.wait_for_message([](const WebMessage& m) { return m.text == "hello"; });
  ASSERT_TRUE(message);
  // The page reports the http form of its origin, not the scheme it was opened with.
  EXPECT_EQ(message->source_url, "http://bridge.localhost/index.html");
  auto value = view.eval("1 + 1");
  ASSERT_TRUE(value.ok()) << value.error().message;
  EXPECT_EQ(json::write(*value), "2");
}

}  // namespace
}  // namespace corvanel::e2e
