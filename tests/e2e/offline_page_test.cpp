// The local offline page in the real engine, with the web view's local
// content installed as the host installs it: a main document that the
// network cannot reach gives way to it, a host that comes back is loaded
// again, and anything else (a page that already loaded, a sub-frame, an HTTP
// error status) is left alone.
#include <thread>

#include "content/builtin_assets.h"
#include "content/local_content.h"
#include "engine_fixture.h"
#include "loopback_server.h"
#include "screenshot.h"

namespace corvanel::e2e {
namespace {

const std::string offline_page = std::string(local_origin) + "/offline.html";

// The detail names the failure as the engine told it: by its network error
// on the engine layer; on Windows by the WebErrorStatus of NavigationCompleted
// ("the error status values for web navigations", the SDK), which is all the
// runtime tells of it.
#ifdef _WIN32
constexpr const char* name_not_resolved = "HOST_NAME_NOT_RESOLVED";
constexpr const char* connection_refused = "CANNOT_CONNECT";
#else
constexpr const char* name_not_resolved = "net::ERR_NAME_NOT_RESOLVED";
constexpr const char* connection_refused = "net::ERR_CONNECTION_REFUSED";
#endif

// The local content as the host installs it for a window at url.
std::function<void(View&, window::WebViewOptions&)> local_content(const std::string& url, Theme theme = Theme::light) {
  return [url, theme](View&, window::WebViewOptions& options) {
    options.theme = theme;
    ASSERT_TRUE(content::install_local_content(options, {WindowUrl::Kind::external, url}, content::builtin_assets(),
                                               SecurityConfig{}));
  };
}

// Waits until a document whose URL begins with prefix has loaded, counting
// only the loads from the index given on.
bool wait_for_document(View& view, std::string_view prefix, std::size_t from = 0,
                       std::chrono::milliseconds timeout = default_timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    const auto loads = view.loads();
    for (std::size_t i = from; i < loads.size(); ++i) {
      if (loads[i].event == window::PageLoad::finished && loads[i].url.starts_with(prefix)) return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::string text_of(View& view, const std::string& expression) {
  auto value = view.eval(expression);
  if (!value) return "error: " + value.error().message;
  return value->is_string() ? value->as_string() : json::write(*value);
}

// What the offline page shows, as one line.
std::string shown(View& view) {
  return text_of(view,
                 "['message', 'reason', 'detail'].map((id) => document.getElementById(id).textContent)"
                 ".concat(document.getElementById('retry').disabled ? 'retry off' : 'retry on').join(' | ')");
}

// "/" is a small page, anything else a 404 page.
std::string back_again(const std::string& head) {
  return head.starts_with("GET / ")
             ? "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<!DOCTYPE html><p id=\"back\">back again</p>"
             : "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<!DOCTYPE html><p id=\"back\">not here</p>";
}

void set_offline(View& view, bool offline) {
  const auto done = page_command(view, "Network.emulateNetworkConditions",
                                 std::string(R"({"offline":)") + (offline ? "true" : "false") +
                                     R"(,"latency":0,"downloadThroughput":-1,"uploadThroughput":-1})");
  ASSERT_TRUE(done) << done.error().message;
}

TEST_F(EngineTest, AnUnreachableHostShowsTheOfflinePageInLightAndDark) {
  const std::string unreachable = "https://unreachable.invalid/app/index.html?q=<b>1</b>&r=2#top";
  struct Case {
    Theme theme;
    const char* file;  // kept under the build tree's artifacts/e2e
    std::uint32_t background;
  };
  for (const Case& c :
       {Case{Theme::light, "offline-light.png", 0xF6F6F6}, Case{Theme::dark, "offline-dark.png", 0x2F2F2F}}) {
    SCOPED_TRACE(c.file);
    auto& view = open(unreachable, local_content(unreachable, c.theme));
    ASSERT_TRUE(wait_for_document(view, offline_page)) << "the offline page did not appear";
    EXPECT_EQ(shown(view), std::string("unreachable.invalid cannot be reached right now. | The server's address could "
                                       "not be found. | ") +
                               name_not_resolved + " | retry on");
    // The failed address travels whole, and nothing of it became markup.
    EXPECT_EQ(text_of(view, "new URLSearchParams(location.search).get('url')"),
              "https://unreachable.invalid/app/index.html?q=%3Cb%3E1%3C/b%3E&r=2#top");
    EXPECT_EQ(text_of(view, "String(document.querySelectorAll('b').length)"), "0");
    EXPECT_EQ(text_of(view, "document.querySelector('h1').textContent"), "Corvanel");
    EXPECT_EQ(text_of(view, "document.querySelector('img.icon').naturalWidth > 0 ? 'icon' : 'no icon'"), "icon");

    const auto pixels = keep_screenshot(view, c.file);
    ASSERT_TRUE(pixels) << pixels.error().message;
    EXPECT_EQ(pixels->at(2, 2), c.background);
    EXPECT_EQ(pixels->at(pixels->width - 3, pixels->height - 3), c.background);
  }
}

// The page loads again whatever address its query names, so no other page
// may make use of it: as the main document at an address the host did not
// make it is refused, and inside a frame it shows its parameters as text
// only and never navigates.
TEST_F(EngineTest, TheOfflinePageIsNoRedirectAndShowsItsParametersAsTextOnly) {
  const std::string welcome = std::string(local_origin) + "/index.html";
  auto& view = open(welcome, local_content(welcome));
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, welcome));
  const std::string elsewhere = offline_page +
                                "?url=http%3A%2F%2Fbridge.localhost%2Findex.html%3Flanded"
                                "&reason=constructor&detail=x";
  const std::string hostile = offline_page +
                              "?url=javascript%3Adocument.title%3D%27hit%27&reason=%3Cimg%20src%3Dx%20onerror%3D"
                              "document.title%3D1%3E&detail=%3Cb%3Ebold%3C%2Fb%3E";

  view.run("location.href = " + json::quote(elsewhere));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(text_of(view, "location.pathname"), "/index.html") << "a main document at an address the host never made";

  EXPECT_EQ(text_of(view, "Promise.all([" + json::quote(elsewhere) + ", " + json::quote(hostile) + R"JS(].map((src) =>
              new Promise((resolve) => {
                const frame = document.createElement('iframe');
                frame.src = src;
                frame.onload = () => resolve();
                document.body.append(frame);
              }))).then(() => 'framed'))JS"),
            "framed");
  const auto shown_in = [&](int frame) {
    const std::string doc = "frames[" + std::to_string(frame) + "].document";
    return text_of(view, "['message', 'reason', 'detail'].map((id) => " + doc +
                             ".getElementById(id).textContent).concat(" + doc +
                             ".getElementById('retry').disabled ? 'retry off' : 'retry on').join(' | ')");
  };
  EXPECT_EQ(shown_in(0), "bridge.localhost cannot be reached right now. |  | x | retry off");
  EXPECT_EQ(shown_in(1), "The application cannot be reached right now. |  |  | retry off");
  const std::string each_frame = "Array.from({ length: frames.length }, (_, i) => frames[i])";
  view.run(each_frame +
           ".forEach((frame) => { frame.document.getElementById('retry').click();"
           " frame.dispatchEvent(new Event('online')); })");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(text_of(view, each_frame + ".map((frame) => frame.location.pathname + ' ' + frame.document.title + ' ' +"
                                       " frame.document.querySelectorAll('img').length).join(', ')"),
            "/offline.html Corvanel 1, /offline.html Corvanel 1");
}

TEST_F(EngineTest, AHostThatComesBackIsLoadedOnRetryAndWhenTheNetworkReturns) {
  const std::uint16_t port = free_port();
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
  auto& view = open(address, local_content(address));
  ASSERT_TRUE(wait_for_document(view, offline_page));
  EXPECT_EQ(shown(view), "127.0.0.1:" + std::to_string(port) +
                             " cannot be reached right now. | The server refused the connection. | " +
                             connection_refused + " | retry on");

  // Retry, as a user presses it, while the server is still away: the page
  // comes back.
  const auto loads_before = view.loads().size();
  view.run("document.getElementById('retry').click()");
  ASSERT_TRUE(wait_for_document(view, offline_page, loads_before));

  LoopbackServer server(port, back_again);
  ASSERT_TRUE(server.listening());
  // The network goes and comes back: the page tries again by itself. Only a
  // load from here on counts: on Windows each failed attempt also reported a
  // finished load at the address that failed, as NavigationCompleted "runs
  // when the WebView has completely loaded [...] or loading stopped with
  // error" (the SDK).
  set_offline(view, true);
  EXPECT_EQ(text_of(view, "document.getElementById('status').textContent"), "Waiting for the network…");
  const auto loads_offline = view.loads().size();
  set_offline(view, false);
  ASSERT_TRUE(wait_for_document(view, address, loads_offline, 15s)) << "not loaded when back online";
  EXPECT_EQ(text_of(view, "document.getElementById('back').textContent"), "back again");

  // An HTTP error status is a loaded document, not a failure.
  view.run("location.href = " + json::quote(address + "gone"));
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, address + "gone"));
  EXPECT_EQ(text_of(view, "document.getElementById('back').textContent"), "not here");
}

TEST_F(EngineTest, APageThatLoadedIsLeftAloneWhenItsNetworkGoesOrAFrameFails) {
  const std::string address = std::string(remote_origin) + "/app/index.html";
  serve_remote("/app/index.html", page("<iframe src=\"https://unreachable.invalid/frame\"></iframe>"));
  auto& view = open(address, local_content(address));
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, address));
  set_offline(view, true);
  EXPECT_EQ(text_of(view, "fetch('https://unreachable.invalid/data').then(() => 'fetched', () => 'failed')"), "failed");
  set_offline(view, false);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(text_of(view, "location.href"), address);
  for (const auto& load : view.loads()) EXPECT_FALSE(load.url.starts_with(offline_page)) << load.url;
}

}  // namespace
}  // namespace corvanel::e2e
