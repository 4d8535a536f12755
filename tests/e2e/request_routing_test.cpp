// Custom-scheme requests from pages reach their handlers whole, and the
// handlers' answers, immediate or late, reach the pages.
#include <atomic>
#include <thread>

#include "backend.h"
#include "engine_fixture.h"

namespace corvanel::e2e {
namespace {

// Answers a CORS preflight, records everything else and answers "ok".
window::SchemeHandler recording_ipc(View& view) {
  // The handler keeps a reference to the view, so the view must outlive it. It records the request
  // before answering, so a test whose fetch has resolved finds the request already noted.
  return [&view](http::Request request, http::Responder respond) {
    view.record_ipc(request);
    http::Response response;
    // The pages fetch from ipc.localhost, which is another origin to them; without this header the
    // engine would reject the fetch even though the handler had answered.
    response.headers.append("Access-Control-Allow-Origin", "*");
    // A POST with an octet-stream body and a header of its own is not a simple CORS request, so
    // the engine asks with OPTIONS first. The wildcard admits both Content-Type and Bridge-Test.
    if (request.method == "OPTIONS") {
      response.status = 204;
      response.headers.append("Access-Control-Allow-Headers", "*");
      response.headers.append("Access-Control-Allow-Methods", "POST");
    } else {
      response.body = http::to_bytes("ok");
    }
    respond(std::move(response));
  };
}

// The bytes step by 7 modulo 256: 3, 10, 17 and so on, with index 36 giving 255 and index 37
// wrapping to 6. As 7 is odd, any 256 bytes in a row hold every value once, so lost or shifted
// bytes show up.
http::Bytes pattern_bytes(std::size_t size) {
  http::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) & 255);
  return bytes;
}

// The page fills its body with the same formula as pattern_bytes, so the two must change together.
// The script resolves to the status and text in one string, "200 ok" when recording_ipc answers.
std::string post_pattern_script(std::size_t size) {
  return "(async () => { const body = new Uint8Array(" + std::to_string(size) +
         "); for (let i = 0; i < body.length; i++) body[i] = (i * 7 + 3) & 255;"
         " const r = await fetch('http://ipc.localhost/x', { method: 'POST', body,"
         " headers: { 'Content-Type': 'application/octet-stream', 'Bridge-Test': 'yes' } });"
         " return r.status + ' ' + await r.text(); })()";
}

TEST_F(EngineTest, PostsReachTheHandlerWithMethodHeadersAndExactBinaryBody) {
  struct Case {
    const char* name;
    std::string url;
    std::string origin;
    std::size_t size;
  };
  // 256 bytes are enough for the pattern to take every value once. The larger body is 3145729
  // bytes, one past a whole number of MiB, so a body cut to whole blocks would differ.
  const Case cases[] = {
      {"local page, every byte value", "http://bridge.localhost/index.html", "http://bridge.localhost", 256},
      {"remote page, 3 MB", "https://remote.test/app/index.html", "https://remote.test", 3 * 1024 * 1024 + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve_local("/index.html", page("local"));
    serve_remote("/app/index.html", page("remote"));
    auto& view = open(c.url, [](View& opened, window::WebViewOptions& options) {
      options.custom_schemes["ipc"] = recording_ipc(opened);
    });
    ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, c.url));

    auto answer = view.eval(post_pattern_script(c.size), 30s);
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(json::write(*answer), "\"200 ok\"");

    auto preflight = view.wait_for_ipc([](const http::Request& r) { return r.method == "OPTIONS"; });
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->uri, "ipc://localhost/x");
    EXPECT_EQ(preflight->headers.get("Origin"), c.origin);
    EXPECT_EQ(preflight->headers.get("Access-Control-Request-Method"), "POST");

    auto post = view.wait_for_ipc([](const http::Request& r) { return r.method == "POST"; });
    ASSERT_TRUE(post);
    EXPECT_EQ(post->uri, "ipc://localhost/x");
    EXPECT_EQ(post->headers.get("Origin"), c.origin);
    EXPECT_EQ(post->headers.get("bridge-test"), "yes");
    EXPECT_EQ(post->headers.get("Content-Type"), "application/octet-stream");
    // The bodies are compared inside EXPECT_TRUE so that a mismatch prints the size and not
    // megabytes of bytes.
    EXPECT_TRUE(post->body == pattern_bytes(c.size)) << "body of " << post->body.size() << " bytes differs";
  }
}

TEST_F(EngineTest, AnswersCarryStatusReasonPhraseHeadersAndBody) {
  serve_local("/index.html", page("local"));
  auto& view = open("bridge://localhost/index.html", [](View&, window::WebViewOptions& options) {
    // The last path segment chooses the status: a request for /status/404 yields "404" after the
    // final slash, and so status 404. The string body the page posts makes this a simple request,
    // so no preflight arrives here.
    options.custom_schemes["ipc"] = [](http::Request request, http::Responder respond) {
      http::Response response;
      response.status = static_cast<std::uint16_t>(std::stoi(request.uri.substr(request.uri.rfind('/') + 1)));
      response.headers.append("Access-Control-Allow-Origin", "*");
      // A page reading across origins sees few headers by default; X-Answer would read as null
      // without being exposed.
      response.headers.append("Access-Control-Expose-Headers", "*");
      response.headers.append("X-Answer", "42");
      // 201 goes out without a body, which covers an empty answer: the page must then read a
      // length of 0 instead of 4.
      if (response.status != 201) response.body = http::to_bytes("body");
      respond(std::move(response));
    };
  });
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, "http://bridge.localhost/index.html"));
  struct Case {
    int status;
    const char* expected;
  };
  // The expected text is the status, the reason phrase, X-Answer and the body's byte count. 299
  // has no standard phrase, and "OK" is expected for it.
  const Case cases[] = {
      {200, R"([200,"OK","42",4])"},
      {201, R"([201,"Created","42",0])"},
      {299, R"([299,"OK","42",4])"},
      {404, R"([404,"Not Found","42",4])"},
      {503, R"([503,"Service Unavailable","42",4])"},
  };
  for (const auto& c : cases) {
    auto answer = view.eval("fetch('http://ipc.localhost/status/" + std::to_string(c.status) +
                            "', { method: 'POST', body: 'x' }).then(async r => [r.status, r.statusText, "
                            "r.headers.get('X-Answer'), (await r.arrayBuffer()).byteLength])");
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(json::write(*answer), c.expected) << c.status;
  }
}

TEST_F(EngineTest, AnAnswerGivenLaterFromAnotherThreadReachesThePage) {
  serve_local("/index.html", page("local"));
  std::vector<std::thread> late;
  auto& view = open("bridge://localhost/index.html", [&late](View&, window::WebViewOptions& options) {
    // The handler returns without answering. The responder moves into a thread that uses it two
    // seconds later, so the request has to stay open after the handler is done.
    options.custom_schemes["ipc"] = [&late](http::Request, http::Responder respond) {
      late.emplace_back([respond = std::move(respond)] {
        std::this_thread::sleep_for(2s);
        http::Response response;
        response.headers.append("Access-Control-Allow-Origin", "*");
        response.body = http::to_bytes("late");
        respond(std::move(response));
        respond(http::Response{});  // a second answer is ignored
      });
    };
  });
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, "http://bridge.localhost/index.html"));
  auto answer = view.eval("fetch('http://ipc.localhost/late', { method: 'POST', body: 'x' }).then(r => r.text())");
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(json::write(*answer), "\"late\"");
  // The page may hear the first answer while the thread is still making its second call. Joining
  // waits for that, and a std::thread destroyed while joinable would end the process.
  for (auto& thread : late) thread.join();
}

TEST_F(EngineTest, OnlyTheHostsOfSchemesTheWebViewDoesNotServeAreRefused) {
  serve_local("/index.html", page("local"));
  auto& served = open("bridge://localhost/index.html");
  ASSERT_TRUE(served.wait_for_load(window::PageLoad::finished, "http://bridge.localhost/index.html"));
  // This view drops the bridge scheme while the first one, still open, serves it, so the refusal
  // has to go by the schemes of the view that asks.
  auto& unserved = open("https://remote.test/app/index.html",
                        [](View&, window::WebViewOptions& options) { options.custom_schemes.erase("bridge"); });
  struct Case {
    const char* url;
    bool refused;
  };
  // A development server at a .localhost host loads (or fails) as it would
  // anywhere; our own scheme's host never reaches the network.
  const Case cases[] = {
      {"http://app.localhost/", false},
      {"https://app.localhost/", false},
      {"http://bridge.localhost/index.html", true},
      {"https://bridge.localhost/index.html", true},
  };
  for (const auto& c : cases) {
    // A navigation that fails still counts as a successful command; the failure is named in the
    // errorText of the JSON it returns, which the checks below search.
    auto navigated = page_command(unserved, "Page.navigate", "{\"url\":" + json::quote(c.url) + "}");
    ASSERT_TRUE(navigated.ok()) << navigated.error().message;
#ifdef _WIN32
    // A request that the Win32 layer's filters catch but no handler serves
    // is answered by the web view itself, 403 with no body, since one left
    // without a response "goes on as the engine made it, to the network"
    // (the SDK); the others go on and fail there (nothing listens). The
    // engine shows its own error page for an error status without a body,
    // and its navigation says so, where the network's would name a
    // connection's failure.
    constexpr std::string_view error_status = "net::ERR_HTTP_RESPONSE_CODE_FAILURE";
    if (c.refused) {
      EXPECT_NE(navigated->find(error_status), std::string::npos) << c.url << " " << *navigated;
      auto status = unserved.eval("performance.getEntriesByType('navigation')[0].responseStatus");
      ASSERT_TRUE(status.ok()) << status.error().message;
      EXPECT_EQ(json::write(*status), "403") << c.url;
    } else {
      // These navigations must fail as well, but with an error other than the one that marks a
      // refusal.
      EXPECT_NE(navigated->find("errorText"), std::string::npos) << c.url << " " << *navigated;
      EXPECT_EQ(navigated->find(error_status), std::string::npos) << c.url << " " << *navigated;
    }
#else
    // Both sides are booleans: a refused host must show the blocked error, and the others must
    // not, whether they load or fail for another reason.
    EXPECT_EQ(navigated->find("ERR_BLOCKED_BY_CLIENT") != std::string::npos, c.refused) << c.url << " " << *navigated;
#endif
  }
}

TEST_F(EngineTest, RequestsHeldForAPageThatLeftAreForgotten) {
  serve_local("/index.html", page("local"));
  serve_local("/next.html", page("next"));
  std::mutex mutex;
  std::vector<http::Responder> unanswered;
  auto& view = open("bridge://localhost/index.html", [&](View&, window::WebViewOptions& options) {
    // The responders are kept and not called, so the requests stay open. The lock guards the list,
    // which the test body also walks at the end.
    options.custom_schemes["ipc"] = [&](http::Request, http::Responder respond) {
      std::lock_guard lock(mutex);
      unanswered.push_back(std::move(respond));
    };
  });
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, "http://bridge.localhost/index.html"));
  // String bodies need no preflight, so the 20 fetches make exactly 20 requests to hold.
  view.run("for (let i = 0; i < 20; i++) fetch('http://ipc.localhost/hang', { method: 'POST', body: String(i) });");

  // The count is taken through on_loop, not directly from the test's own thread.
  auto held = [&] {
    std::size_t count = 0;
    on_loop([&] { count = backend::held_request_count(platform()); });
    return count;
  };
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (held() < 20 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  // Without this check the later count of 0 would prove nothing, since it would also hold if no
  // request had ever arrived.
  ASSERT_EQ(held(), 20u);

  view.run("location.href = 'http://bridge.localhost/next.html';");
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, "http://bridge.localhost/next.html"));
  // By the time the next page has finished loading, the 20 requests of the page before it must be
  // gone, though none was answered.
  EXPECT_EQ(held(), 0u);

  // Late answers for the page that left go nowhere, and the new page works.
  {
    std::lock_guard lock(mutex);
    // The responders outlive their requests, so calling them now must do no harm: the checks below
    // want the new page still answering and nothing held again.
    for (auto& respond : unanswered) respond(http::Response{});
  }
  auto alive = view.eval("document.body.textContent");
  ASSERT_TRUE(alive.ok()) << alive.error().message;
  EXPECT_EQ(json::write(*alive), "\"next\"");
  EXPECT_EQ(held(), 0u);
}

}  // namespace
}  // namespace corvanel::e2e
