// What a page sees of its web view besides requests: web messages, its own
// window.close(), navigation refusals and the page-load reports.
#include "engine_fixture.h"

namespace corvanel::e2e {
namespace {

// Of the five posts, the object and the number are dropped. The one through window.ipc arrives in
// the same stream as those through chrome.webview, so three messages remain, in the order they
// were posted.
TEST_F(EngineTest, WebMessagesArriveWithTheSendersUrlAndNonStringsAreDropped) {
  serve_local("/index.html", page("local", R"JS(
    window.chrome.webview.postMessage('first');
    window.chrome.webview.postMessage({ not: 'a string' });
    window.chrome.webview.postMessage(42);
    window.ipc.postMessage('{"through":"ipc"}');
    history.replaceState(null, '', '#moved');
    window.chrome.webview.postMessage('last');
  )JS"));
  auto& view = open("bridge://localhost/index.html");
  // The last post is the one to wait for: once it is in, a message from an earlier post would be
  // in the list too, so the count below can be exact.
  ASSERT_TRUE(view.wait_for_message([](const WebMessage& m) { return m.text == "last"; }));
  auto messages = view.messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].text, "first");
  EXPECT_EQ(messages[0].source_url, "http://bridge.localhost/index.html");
  EXPECT_EQ(messages[1].text, R"({"through":"ipc"})");
  // The URL is the one at the time of the post: replaceState added #moved without a new load, and
  // only the last message was sent after it.
  EXPECT_EQ(messages[2].source_url, "http://bridge.localhost/index.html#moved");
}

TEST_F(EngineTest, PageScriptsCannotReachTheRawChannel) {
  serve_local("/index.html", page("local"));
  auto& view = open("bridge://localhost/index.html");
  auto exposed = view.eval("typeof window.__bridgeEngineChannel");
  ASSERT_TRUE(exposed.ok()) << exposed.error().message;
  // The value comes back as JSON, so the word undefined, which typeof returns as a string, is
  // compared with its quotes.
  EXPECT_EQ(json::write(*exposed), "\"undefined\"");
}

TEST_F(EngineTest, WindowCloseFromThePageLeavesTheWindow) {
  serve_local("/index.html", page("local"));
  auto& view = open("bridge://localhost/index.html");
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, "http://bridge.localhost/index.html"));
  view.run("window.close();");
  auto closed = view.wait_for_event(window::WindowEvent::Kind::webview_closed);
  ASSERT_TRUE(closed);
  // The window and its web view share one label, so both fields of the event name the same view.
  EXPECT_EQ(closed->window_label, view.label());
  EXPECT_EQ(closed->webview_label, view.label());

  // The web view is gone; the window is not.
  EXPECT_FALSE(view.wait_for_event(window::WindowEvent::Kind::destroyed, 1s));
  // The label still belongs to an open window here, yet a script sent to it must give an error
  // result, as there is no web view left to run it.
  Result<void> evaluated;
  on_loop([&] { evaluated = platform().evaluate_script(view.label(), "1"); });
  EXPECT_FALSE(evaluated.ok());
  // Only this ends the window itself. The destroyed event, absent for a whole second above, has to
  // come now.
  close(view);
  EXPECT_TRUE(view.wait_for_event(window::WindowEvent::Kind::destroyed));
}

TEST_F(EngineTest, ARefusedNavigationLeavesThePageWhereItWas) {
  serve_local("/index.html", page("start"));
  serve_local("/forbidden.html", page("forbidden"));
  serve_remote("/allowed.html", page("allowed"));
  // The hook writes to the list while the test reads it, so both sides take this mutex. Both
  // objects are declared before the view because the hook holds references to them.
  std::mutex mutex;
  std::vector<std::string> asked;
  auto& view = open("bridge://localhost/index.html", [&](View&, window::WebViewOptions& options) {
    options.navigation_hook = [&](const std::string& url) {
      std::lock_guard lock(mutex);
      asked.push_back(url);
      // False refuses the navigation. The URL is recorded before this, so refused addresses are
      // listed too.
      return url.find("forbidden") == std::string::npos;
    };
  });
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, "http://bridge.localhost/index.html"));
  // The marker lives only in this document. If the refusal had reloaded the page, the address and
  // text could look the same, but the marker would be gone.
  view.run("window.__marker = 'still here'; location.href = 'http://bridge.localhost/forbidden.html';");
  auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    std::lock_guard lock(mutex);
    // Two entries mean the first load and the forbidden one. Running out of time also just leaves
    // the loop; the comparison of the whole list at the end then shows what was not asked.
    if (asked.size() >= 2 || std::chrono::steady_clock::now() > deadline) break;
    // Unlocked during the sleep so that the hook can add its entry, then locked again because the
    // guard unlocks it when the pass ends.
    mutex.unlock();
    std::this_thread::sleep_for(20ms);
    mutex.lock();
  }
  auto state = view.eval("[location.href, window.__marker, document.body.textContent]");
  ASSERT_TRUE(state.ok()) << state.error().message;
  EXPECT_EQ(json::write(*state), R"(["http://bridge.localhost/index.html","still here","start"])");

  view.run("location.href = 'https://remote.test/allowed.html';");
  EXPECT_TRUE(view.wait_for_load(window::PageLoad::finished, "https://remote.test/allowed.html"));
  std::lock_guard lock(mutex);
  // The exact list shows that each navigation was asked about once, the first load and the refused
  // one included.
  EXPECT_EQ(asked, (std::vector<std::string>{"http://bridge.localhost/index.html",
                                             "http://bridge.localhost/forbidden.html",
                                             "https://remote.test/allowed.html"}));
}

TEST_F(EngineTest, PageLoadsAreReportedStartedThenFinished) {
  serve_remote("/app/index.html", page("remote"));
  auto& view = open("https://remote.test/app/index.html");
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, "https://remote.test/app/index.html"));
  auto loads = view.loads();
  ASSERT_GE(loads.size(), 2u);
  EXPECT_EQ(loads[0].event, window::PageLoad::started);
  EXPECT_EQ(loads[0].url, "https://remote.test/app/index.html");
}

TEST_F(EngineTest, ZoomAndDeveloperToolShortcutsAreSwallowedUnlessEnabled) {
  serve_local("/index.html", page("local"));
  const std::string probe =
      "['=', '-', '0', 'I', 'F12'].map(key => !document.dispatchEvent(new KeyboardEvent('keydown',"
      " { key, ctrlKey: key !== 'F12', shiftKey: key === 'I', cancelable: true })))"
      ".concat([!document.dispatchEvent(new WheelEvent('wheel', { ctrlKey: true, cancelable: true }))])";
  auto& guarded = open("bridge://localhost/index.html");
  ASSERT_TRUE(guarded.wait_for_load(window::PageLoad::finished, "http://bridge.localhost/index.html"));
  auto swallowed = guarded.eval(probe);
  ASSERT_TRUE(swallowed.ok()) << swallowed.error().message;
  EXPECT_EQ(json::write(*swallowed), "[true,true,true,true,true,true]");

  auto& zooming = open("bridge://localhost/index.html", [](View&, window::WebViewOptions& options) {
    options.zoom_hotkeys = true;
  });
  ASSERT_TRUE(zooming.wait_for_load(window::PageLoad::finished, "http://bridge.localhost/index.html"));
  auto zoom_kept = zooming.eval(probe);
  ASSERT_TRUE(zoom_kept.ok()) << zoom_kept.error().message;
  EXPECT_EQ(json::write(*zoom_kept), "[false,false,false,true,true,false]");
}

}  // namespace
}  // namespace corvanel::e2e
