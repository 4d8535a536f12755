/*
 * Checks that application_url turns a path and an https flag into an address on bridge.localhost,
 * and answers a path that names another origin, port, user or scheme with an error instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/application_url.h"

namespace corvanel::content {
namespace {

TEST(ApplicationUrl, ResolvesAgainstTheLocalOrigin) {
  // Climbing past the root stops there, so "../../outside.html" ends at "/outside.html". An
  // "index.html" at the top becomes "/", while one in a subdirectory keeps its name.
  struct Case {
    std::string path;
    bool https;
    std::string url;
  } cases[] = {
      {"index.html", false, "http://bridge.localhost/"},
      {"index.html", true, "https://bridge.localhost/"},
      {"about.html", false, "http://bridge.localhost/about.html"},
      {"docs/guide/index.html", true, "https://bridge.localhost/docs/guide/index.html"},
      {"./a/../b.html", false, "http://bridge.localhost/b.html"},
      {"../../outside.html", false, "http://bridge.localhost/outside.html"},
      {"a b.html?x=1#top", false, "http://bridge.localhost/a%20b.html?x=1#top"},
      {"", false, "http://bridge.localhost/"},
  };
  for (const auto& c : cases) {
    const auto url = application_url(c.path, c.https);
    ASSERT_TRUE(url) << c.path;
    EXPECT_EQ(*url, c.url) << c.path;
  }
}

TEST(ApplicationUrl, NeverLeavesTheLocalOrigin) {
  for (const char* path : {"//evil.example/x", "\\\\evil.example\\x", "https://evil.example/", "http://bridge.localhost:81/",
                           "http://user@bridge.localhost/", "javascript:alert(1)"}) {
    const auto url = application_url(path, false);
    // The message reads *url just when the check fails, which is when a value exists.
    ASSERT_FALSE(url) << path << " -> " << *url;
    EXPECT_EQ(url.error().message, "invalid application path `" + std::string(path) + "`");
  }
}

}  // namespace
}  // namespace corvanel::content
