/*
 * Checks that install_local_content sets the first address of a web view and adds the handler that
 * serves the bundled files with the origin of that window. The first test calls it directly with
 * application, external and custom addresses. The second runs a whole Host on a recording platform
 * and reads back the options that it gave to two windows, including the hook for failed loads.
 */
#include <gtest/gtest.h>

#include <string>

#include "build_settings.h"
#include "builtin_context.h"
#include "content/local_content.h"
#include "host.h"
#include "startup.h"
#include "window/fake/recording_platform.h"

namespace corvanel::content {
namespace {

// The call to at throws when no handler was installed for "bridge". The handler has to answer
// before it returns, because the result is read right after the call and the callback refers to a
// local.
http::Response ask(const window::WebViewOptions& options, std::string uri) {
  http::Response answer;
  options.custom_schemes.at("bridge")({"GET", std::move(uri), {}, {}},
                                      [&answer](http::Response response) { answer = std::move(response); });
  return answer;
}

TEST(LocalContent, SetsTheFirstAddressAndServesWithTheWindowsOrigin) {
  const auto context = std::move(*build_builtin_context());
  struct Case {
    WindowUrl url;
    bool https;
    std::string loads;
    std::string origin;
  } cases[] = {
      {WindowUrl::app("index.html"), false, "http://bridge.localhost/", "http://bridge.localhost"},
      {WindowUrl::app("index.html"), true, "https://bridge.localhost/", "https://bridge.localhost"},
      {WindowUrl::app("docs/a.html"), false, "http://bridge.localhost/docs/a.html", "http://bridge.localhost"},
      {{WindowUrl::Kind::external, "https://app.corvanel.example/app/index.html"}, false,
       "https://app.corvanel.example/app/index.html", "https://app.corvanel.example"},
      {{WindowUrl::Kind::external, "http://127.0.0.1:8080/"}, false, "http://127.0.0.1:8080/",
       "http://127.0.0.1:8080"},
      // The engine layer rewrites a custom-scheme address when it navigates.
      {{WindowUrl::Kind::custom, "bridge://localhost/index.html"}, false, "bridge://localhost/index.html",
       "http://bridge.localhost"},
  };
  for (const auto& c : cases) {
    window::WebViewOptions options;
    options.https_scheme = c.https;
    ASSERT_TRUE(install_local_content(options, c.url, context.assets, context.config.security));
    EXPECT_EQ(options.url, c.loads);
    // A route that no file matches falls back to the index, so status and type are the same in
    // each case and the origin is what varies.
    const auto answer = ask(options, "bridge://localhost/missing/route");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers.get("Access-Control-Allow-Origin"), c.origin) << c.url.value;
    EXPECT_EQ(answer.headers.get("Content-Type"), "text/html");
  }

  window::WebViewOptions options;
  EXPECT_FALSE(install_local_content(options, WindowUrl::app("//evil.example/x"), context.assets,
                                     context.config.security));
}

TEST(LocalContent, TheHostGivesEveryWebViewTheAssetScheme) {
  auto context = std::move(*build_builtin_context());
  WindowConfig local;
  local.label = "local";
  // The second window has to be added before the context is moved into the Host.
  context.config.windows.push_back(local);
  window::RecordingPlatform platform;
  Host host(std::move(*HostBuilder::create([] { return Result<std::string>(std::string(20, 'k')); })),
            std::move(context), platform);
  ASSERT_TRUE(host.run().ok());

  const auto* main = platform.webview_options("main");
  ASSERT_NE(main, nullptr);
  const auto answer = ask(*main, "bridge://localhost/");
  // The main window starts on the local page or on the remote host, depending on the build, and
  // its origin follows.
  const std::string main_origin = build_settings::start_with_welcome_page
                                      ? "http://bridge.localhost"
                                      : "https://" + std::string(build_settings::api_host);
  EXPECT_EQ(answer.headers.get("Access-Control-Allow-Origin"), main_origin);
  EXPECT_FALSE(answer.headers.contains("Content-Security-Policy"));
  // A main document the network cannot reach gives way to the local page.
  ASSERT_TRUE(main->load_failure_hook);
  const auto offline = main->load_failure_hook({main->url, window::LoadError::name_not_resolved, "E"});
  ASSERT_TRUE(offline);
  // The rest of the address depends on the start address of the build, so just the beginning is
  // compared.
  EXPECT_TRUE(offline->starts_with("http://bridge.localhost/offline.html?url=")) << *offline;
  EXPECT_EQ(ask(*main, "bridge://localhost/offline.html").headers.get("Content-Type"), "text/html");

  const auto* second = platform.webview_options("local");
  ASSERT_NE(second, nullptr);
  // No URL was set for this window, so its default leads to the index.
  EXPECT_EQ(second->url, "http://bridge.localhost/");
  EXPECT_EQ(ask(*second, "bridge://localhost/").headers.get("Access-Control-Allow-Origin"),
            "http://bridge.localhost");
}

}  // namespace
}  // namespace corvanel::content
