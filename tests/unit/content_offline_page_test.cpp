/*
 * Checks the address of the local offline page, which carries the failed address, the reason and a
 * detail text as query parameters.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "content/offline_page.h"
#include "window/webview_options.h"

namespace corvanel::content {
namespace {

using window::LoadError;
using window::LoadFailure;

TEST(OfflinePage, OnlyFailuresOfTheNetworkGiveWayToIt) {
  struct Case {
    LoadError error;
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
    // Aborted, blocked and other failures give no address, so there is nothing further to compare.
    if (!c.shown) {
      EXPECT_FALSE(url) << *url;
      continue;
    }
    EXPECT_EQ(url, "http://bridge.localhost/offline.html?url=https%3A%2F%2Fapp.example%2F&" + *c.shown + "&detail=E");
  }
}

TEST(OfflinePage, ItsParametersAreWholeValuesThatCannotEndEarly) {
  const LoadFailure failure{"https://app.example/a b?x=1&y=%41+2#frag", LoadError::offline, "net::ERR_X & <b>"};
  // The encoded values decode once to the original text. "%41" becomes "%2541" so that it does not
  // turn into "A", "&" becomes "%26" so that it does not start a new parameter, and "+" becomes
  // "%2B" because a form decoder reads it as a space.
  EXPECT_EQ(offline_page_url(failure, true),
            "https://bridge.localhost/offline.html?url=https%3A%2F%2Fapp.example%2Fa%20b%3Fx%3D1%26y%3D%2541%2B2%23frag"
            "&reason=offline&detail=net%3A%3AERR_X%20%26%20%3Cb%3E");
}

TEST(OfflinePage, IsInstalledAsTheWebViewsLoadFailureHook) {
  window::WebViewOptions options;
  // The flag is set before the hook is installed, and the address that the hook returns follows
  // it.
  options.https_scheme = true;
  install_offline_page(options);
  ASSERT_TRUE(options.load_failure_hook);
  EXPECT_EQ(options.load_failure_hook({"https://app.example/", LoadError::timed_out, "T"}),
            "https://bridge.localhost/offline.html?url=https%3A%2F%2Fapp.example%2F&reason=timed-out&detail=T");
  EXPECT_FALSE(options.load_failure_hook({"https://app.example/", LoadError::aborted, "A"}));
}

}  // namespace
}  // namespace corvanel::content
