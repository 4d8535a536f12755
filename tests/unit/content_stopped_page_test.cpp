/*
 * Checks the address of the stopped page, the guard it puts on navigation, and the way back from a
 * failure page to the page behind it. The address to retry travels percent-encoded in the url
 * parameter: show_stopped_page writes it into options.url and wraps the hook already in options,
 * and page_behind decodes it again.
 */
#include "content/stopped_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/failure_page.h"

namespace corvanel::content {
namespace {

TEST(StoppedPage, ItsAddressCarriesThePageWhole) {
  // The flag picks http or https for bridge.localhost alone. In the parameter & becomes %26 and #
  // becomes %23; left as they are, r=2 would be a parameter of the stopped page itself and #top
  // its fragment, and both would be lost to the retry.
  EXPECT_EQ(
      stopped_page_url("https://app.example/app/index.html?q=<b>1</b>&r=2#top", false),
      "http://bridge.localhost/stopped.html?url=https%3A%2F%2Fapp.example%2Fapp%2Findex.html%3Fq%3D%3Cb%3E1%3C%2Fb"
      "%3E%26r%3D2%23top");
  EXPECT_EQ(stopped_page_url("http://bridge.localhost/", true),
            "https://bridge.localhost/stopped.html?url=http%3A%2F%2Fbridge.localhost%2F");
}

// Its retry loads the address in its query, so as a main document it comes
// in only at the address made for the web view; the offline page's own
// guard is not loosened by it.
TEST(StoppedPage, LoadsOnlyAtTheAddressMadeForTheWebView) {
  window::WebViewOptions options;
  options.url = "https://app.example/";
  std::vector<std::string> asked;
  // Set before show_stopped_page, so that it is the hook behind the page's guard; asked then shows
  // which addresses got through to it.
  options.navigation_hook = [&](const std::string& url) {
    asked.push_back(url);
    return url != "https://refused.example/";
  };
  show_stopped_page(options, "https://app.example/app/second.html");
  EXPECT_EQ(options.url, "http://bridge.localhost/stopped.html?url=https%3A%2F%2Fapp.example%2Fapp%2Fsecond.html");
  EXPECT_TRUE(options.navigation_hook(options.url));
  EXPECT_TRUE(options.navigation_hook(options.url + "#again"));
  EXPECT_FALSE(options.navigation_hook("http://bridge.localhost/stopped.html?url=https%3A%2F%2Felsewhere.example%2F"));
  EXPECT_FALSE(options.navigation_hook("http://bridge.localhost/stopped?url=https%3A%2F%2Fapp.example%2F"));
  EXPECT_TRUE(options.navigation_hook("https://app.example/app/second.html"));
  EXPECT_FALSE(options.navigation_hook("https://refused.example/"));
  // Six addresses were tried and four are listed: the two other stopped page addresses, one of
  // them without .html, are refused before this hook is asked.
  EXPECT_EQ(asked, (std::vector<std::string>{options.url, options.url + "#again", "https://app.example/app/second.html",
                                             "https://refused.example/"}));
}

TEST(FailurePage, ThePageBehindOneIsItsWebAddressAndAnyOtherPageIsItself) {
  struct Case {
    const char* shown;
    bool https;
    const char* behind;
  };
  // Decoding turns a%3Fq%3D1%2B2%26r into a?q=1+2&r and drops the outer #x, and url is found after
  // other parameters too. Both the host and the page name must match, so index.html and
  // app.example come back unchanged.
  const Case cases[] = {
      {"http://bridge.localhost/stopped.html?url=https%3A%2F%2Fapp.example%2Fa%3Fq%3D1%2B2%26r#x", false,
       "https://app.example/a?q=1+2&r"},
      {"http://bridge.localhost/offline.html?url=https%3A%2F%2Fapp.example%2F&reason=offline&detail=E", false,
       "https://app.example/"},
      {"https://bridge.localhost/offline?reason=offline&url=http%3A%2F%2Fbridge.localhost%2F", true,
       "http://bridge.localhost/"},
      // Nothing but a web address stands behind one: the page itself, which
      // its guard then refuses, rather than a script.
      {"http://bridge.localhost/stopped.html?url=javascript%3Aalert(1)", false,
       "http://bridge.localhost/stopped.html?url=javascript%3Aalert(1)"},
      {"http://bridge.localhost/stopped.html", false, "http://bridge.localhost/stopped.html"},
      {"http://bridge.localhost/index.html?url=https%3A%2F%2Fapp.example%2F", false,
       "http://bridge.localhost/index.html?url=https%3A%2F%2Fapp.example%2F"},
      {"https://app.example/stopped.html?url=https%3A%2F%2Felsewhere.example%2F", false,
       "https://app.example/stopped.html?url=https%3A%2F%2Felsewhere.example%2F"},
  };
  for (const Case& c : cases) EXPECT_EQ(page_behind(c.shown, c.https), c.behind) << c.shown;
}

}  // namespace
}  // namespace corvanel::content
