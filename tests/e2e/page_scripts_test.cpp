// Document-creation scripts reach every document before its own scripts, at
// the local origin and at the remote one, in the main frame and in a
// cross-origin frame.
#include <atomic>

#include "engine_fixture.h"

namespace corvanel::e2e {
namespace {

// Reports, from a document's own first script, what the scripts before it
// left behind: to its parent, which keeps its frames' reports, and over the
// web view's message channel.
constexpr const char* report_script = R"JS(
  window.frameReports = [];
  window.addEventListener('message', (e) => window.frameReports.push(e.data));
  const report = JSON.stringify({
    where: location.href,
    order: (window.__order || []).concat(['page']),
    ipc: typeof (window.ipc && window.ipc.postMessage),
    ipcFrozen: Object.isFrozen(window.ipc),
    ipcFixed: (() => { try { window.ipc = 1; } catch (e) {} return typeof window.ipc; })(),
  });
  if (parent !== window) parent.postMessage(report, '*');
  window.chrome.webview.postMessage(report);
)JS";

// The report the main document kept of its frame.
constexpr const char* frame_report =
    "(async () => { for (let i = 0; i < 200 && !window.frameReports.length; i++)"
    " await new Promise((resolve) => setTimeout(resolve, 25)); return window.frameReports[0]; })()";

void add_ordered_scripts(View&, window::WebViewOptions& options) {
  options.initialization_scripts.push_back({"window.__order = ['first'];", false});
  options.initialization_scripts.push_back({"window.__order.push('second');", true});
}

// How long a frame's web message is waited for: on Windows, where none
// comes, long enough for one to have arrived.
#ifdef _WIN32
constexpr auto frame_message_patience = 2s;
#else
constexpr auto frame_message_patience = default_timeout;
#endif

// This must match the JSON.stringify output of report_script character for character: the same key
// order and no spaces. The url goes in unescaped, so it may hold no quotes or backslashes.
// "ipcFixed" is "object" because assigning 1 to window.ipc must have no effect; if the assignment
// took, the page would report "number".
std::string expected_report(std::string_view url) {
  return R"({"where":")" + std::string(url) +
         R"(","order":["first","second","page"],"ipc":"function","ipcFrozen":true,"ipcFixed":"object"})";
}

TEST_F(EngineTest, ScriptsRunBeforeThePagesOwnInMainAndCrossOriginFrames) {
  struct Case {
    const char* name;
    std::string main_url;
    std::string frame_url;
  };
  const Case cases[] = {
      {"local page, remote frame", "http://bridge.localhost/scripts.html", "https://remote.test/frame.html"},
      {"remote page, local frame", "https://remote.test/app/scripts.html", "http://bridge.localhost/frame.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto frame_tag = "<iframe src=\"" + c.frame_url + "\"></iframe>";
    serve_local("/scripts.html", page(frame_tag, report_script));
    serve_remote("/app/scripts.html", page(frame_tag, report_script));
    serve_local("/frame.html", page("", report_script));
    serve_remote("/frame.html", page("", report_script));

    auto& view = open(c.main_url, add_ordered_scripts);
    auto main = view.wait_for_message([&](const WebMessage& m) { return m.source_url == c.main_url; });
    ASSERT_TRUE(main);
    EXPECT_EQ(main->text, expected_report(c.main_url));
    auto kept = view.eval(frame_report);
    ASSERT_TRUE(kept.ok() && kept->is_string()) << (kept ? json::write(*kept) : kept.error().message);
    EXPECT_EQ(kept->as_string(), expected_report(c.frame_url));
    auto frame =
        view.wait_for_message([&](const WebMessage& m) { return m.source_url == c.frame_url; }, frame_message_patience);
#ifdef _WIN32
    // The SDK raises the web view's WebMessageReceived "when ... the
    // top-level document of the WebView runs
    // `window.chrome.webview.postMessage`"; a frame's runs "when ... the
    // frame document runs `window.chrome.webview.postMessage`" on the
    // ICoreWebView2Frame, which the host does not listen to.
    EXPECT_FALSE(frame) << frame->text;
#else
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->text, expected_report(c.frame_url));
#endif
  }
}

TEST_F(EngineTest, AWebViewsPageIsAskedForOnceAndItsFirstDocumentHasTheScripts) {
  // The page is made with its address and set up before it may load: no
  // document without the scripts comes first, and none is loaded twice.
  serve_local("/once.html", page("", report_script));
  std::atomic<int> asked{0};
  auto& view = open("bridge://localhost/once.html", [&asked](View& v, window::WebViewOptions& options) {
    add_ordered_scripts(v, options);
    // A copy of the handler already installed, taken before the entry is replaced, so that the
    // wrapper can still pass requests on to it.
    auto serve = options.custom_schemes.at("bridge");
    options.custom_schemes["bridge"] = [&asked, serve](http::Request request, http::Responder respond) {
      // The address is read before the request is moved from, and requests for other paths do not
      // count.
      if (request.uri.find("/once.html") != std::string::npos) ++asked;
      serve(std::move(request), std::move(respond));
    };
  });
  const std::string url = "http://bridge.localhost/once.html";
  auto report = view.wait_for_message([&](const WebMessage& m) { return m.source_url == url; });
  ASSERT_TRUE(report);
  EXPECT_EQ(report->text, expected_report(url));
  // The count is read only once the load has finished, so that a repeated request made during the
  // load is included.
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, url));
  EXPECT_EQ(asked.load(), 1);
}

TEST_F(EngineTest, ScriptsFollowANavigationToAnotherOrigin) {
  // The local page has no report script, so a report can come only from the document navigated to.
  serve_local("/index.html", page("local"));
  serve_remote("/elsewhere.html", page("remote", report_script));
  auto& view = open("bridge://localhost/index.html", add_ordered_scripts);
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, "http://bridge.localhost/index.html"));
  view.run("location.href = 'https://remote.test/elsewhere.html';");
  auto report = view.wait_for_message([](const WebMessage& m) { return m.source_url == "https://remote.test/elsewhere.html"; });
  ASSERT_TRUE(report);
  EXPECT_EQ(report->text, expected_report("https://remote.test/elsewhere.html"));
}

}  // namespace
}  // namespace corvanel::e2e
