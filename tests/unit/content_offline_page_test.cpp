/*
 * Checks how a failed page load is turned into the address of the offline page, and when that
 * address may be loaded. offline_page_url puts the failed address, a reason and a detail into the
 * query, or returns nothing if the failure is not one of the network. install_offline_page sets
 * this up as the load failure hook and wraps the navigation hook already in the options. The two
 * hooks work together: navigation to the offline page passes only at an address the failure hook
 * has made.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "content/offline_page.h"
#include "window/webview_options.h"

namespace corvanel::content {
namespace {

using window::LoadError;
using window::LoadFailure;

TEST(OfflinePage, OnlyFailuresOfTheNetworkGiveWayToIt) {
  struct Case {
    LoadError error;
    // Empty for failures that get no offline page.
    std::optional<std::string> shown;
  } cases[] = {
      {LoadError::name_not_resolved, "reason=name-not-resolved"},
      {LoadError::connection_refused, "reason=connection-refused"},
      {LoadError::connection_reset, "reason=connection-reset"},
      {LoadError::connection_failed, "reason=connection-failed"},
      {LoadError::tls, "reason=tls"},
      {LoadError::timed_out, "reason=timed-out"},
      {LoadError::offline, "reason=offline"},
      {LoadError::aborted, std::nullopt},
      {LoadError::blocked, std::nullopt},
      {LoadError::other, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = offline_page_url({"https://app.example/", c.error, "E"}, false);
    if (!c.shown) {
      // The streamed message is evaluated only if the expectation fails, so *url is not read when
      // url is empty.
      EXPECT_FALSE(url) << *url;
      continue;
    }
    EXPECT_EQ(url, "http://bridge.localhost/offline.html?url=https%3A%2F%2Fapp.example%2F&" + *c.shown + "&detail=E");
  }
}

TEST(OfflinePage, ItsParametersAreWholeValuesThatCannotEndEarly) {
  // The address contains each character that could end or alter a parameter. Its percent sign is
  // encoded again, so %41 becomes %2541 and decodes back to %41 instead of A. The plus sign
  // becomes %2B, because a query parser may read a bare one as a space.
  const LoadFailure failure{"https://app.example/a b?x=1&y=%41+2#frag", LoadError::offline, "net::ERR_X & <b>"};
  EXPECT_EQ(offline_page_url(failure, true),
            "https://bridge.localhost/offline.html?url=https%3A%2F%2Fapp.example%2Fa%20b%3Fx%3D1%26y%3D%2541%2B2%23frag"
            "&reason=offline&detail=net%3A%3AERR_X%20%26%20%3Cb%3E");
}

TEST(OfflinePage, IsInstalledAsTheWebViewsLoadFailureHook) {
  window::WebViewOptions options;
  options.https_scheme = true;
  install_offline_page(options);
  ASSERT_TRUE(options.load_failure_hook);
  EXPECT_EQ(options.load_failure_hook({"https://app.example/", LoadError::timed_out, "T"}),
            "https://bridge.localhost/offline.html?url=https%3A%2F%2Fapp.example%2F&reason=timed-out&detail=T");
  EXPECT_FALSE(options.load_failure_hook({"https://app.example/", LoadError::aborted, "A"}));
}

TEST(OfflinePage, IsToldByEveryPathThatServesIt) {
  struct Case {
    const char* url;
    bool https;
    bool offline;
  };
  // The accepted rows are different spellings of one page: %6F is the letter o, and a backslash
  // counts as a slash in an http URL. The scheme has to agree with the https flag, and the host is
  // compared whole, so bridge.localhostx does not match.
  const Case cases[] = {
      {"http://bridge.localhost/offline.html?url=https%3A%2F%2Fx.example%2F", false, true},
      {"http://bridge.localhost/offline", false, true},
      {"http://bridge.localhost/offline.html/", false, true},
      {"http://bridge.localhost//offline.html", false, true},
      {"http://bridge.localhost/%6Fffline.html", false, true},
      {"http://bridge.localhost/.\\offline.html#x", false, true},
      {"https://bridge.localhost/offline.html", true, true},
      {"https://bridge.localhost/offline.html", false, false},
      {"http://bridge.localhost/index.html", false, false},
      {"http://bridge.localhost/assets/offline.js", false, false},
      {"http://bridge.localhostx/offline.html", false, false},
      {"https://app.example/offline.html", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_offline_page(c.url, c.https), c.offline) << c.url;
}

// Its retry loads the address in its query, so as a main document it comes
// in only at an address the host made for a failure.
TEST(OfflinePage, LoadsOnlyAtTheAddressMadeForAFailure) {
  window::WebViewOptions options;
  std::vector<std::string> asked;
  // Set before install_offline_page so that it becomes the earlier hook, and it records what it is
  // asked.
  options.navigation_hook = [&](const std::string& url) {
    asked.push_back(url);
    return url != "https://refused.example/";
  };
  install_offline_page(options);
  const std::string crafted = "http://bridge.localhost/offline.html?url=https%3A%2F%2Felsewhere.example%2F";
  // Refused while no failure has been reported yet, and in the next line also under the page's
  // other spelling.
  EXPECT_FALSE(options.navigation_hook(crafted));
  EXPECT_FALSE(options.navigation_hook("http://bridge.localhost/offline?url=https%3A%2F%2Felsewhere.example%2F"));

  const auto made = options.load_failure_hook({"https://app.example/", LoadError::offline, "E"});
  ASSERT_TRUE(made);
  EXPECT_TRUE(options.navigation_hook(*made));
  // A fragment added to a made address does not stop it from being recognized.
  EXPECT_TRUE(options.navigation_hook(*made + "#again"));
  // Having made one address does not open the page for others.
  EXPECT_FALSE(options.navigation_hook(crafted));
  // Every other address is the earlier hook's to decide.
  EXPECT_TRUE(options.navigation_hook("https://app.example/"));
  EXPECT_FALSE(options.navigation_hook("https://refused.example/"));
  // The refused offline addresses are absent because they never reach the earlier hook. The made
  // ones are still passed on to it, so it could refuse them too.
  EXPECT_EQ(asked,
            (std::vector<std::string>{*made, *made + "#again", "https://app.example/", "https://refused.example/"}));
}

}  // namespace
}  // namespace corvanel::content
