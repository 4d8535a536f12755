// Requests held by a handler and answered from several threads while their
// page navigates away: answers that arrive before the page leaves reach it,
// later ones go nowhere, and the next page works.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "backend.h"
#include "engine_fixture.h"

namespace corvanel::e2e {
namespace {

TEST_F(EngineTest, HeldRequestsAnsweredFromManyThreadsWhileThePageNavigates) {
  serve_local("/index.html", page("first"));
  serve_local("/next.html", page("next"));
  std::mutex mutex;
  // Filled by the scheme handler and read by the answering threads, under the mutex on both sides.
  std::vector<http::Responder> held;
  std::atomic<bool> answer_at_once{false};
  auto ok = [] {
    http::Response response;
    // The page is on bridge.localhost and fetches from ipc.localhost, another origin. Without this
    // header fetch would reject the answer and the last check could not read its text.
    response.headers.append("Access-Control-Allow-Origin", "*");
    response.body = http::to_bytes("ok");
    return response;
  };
  auto& view = open("bridge://localhost/index.html", [&](View&, window::WebViewOptions& options) {
    options.custom_schemes["ipc"] = [&](http::Request, http::Responder respond) {
      // Off while the forty requests pile up, on for the single request made by the next page.
      if (answer_at_once.load()) {
        respond(ok());
        return;
      }
      std::lock_guard lock(mutex);
      held.push_back(std::move(respond));
    };
  });
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, "http://bridge.localhost/index.html"));

  constexpr std::size_t requests = 40;
  view.run("for (let i = 0; i < " + std::to_string(requests) +
           "; i++) fetch('http://ipc.localhost/hold', { method: 'POST', body: String(i) });");
  auto held_count = [&] {
    std::size_t count = 0;
    on_loop([&] { count = backend::held_request_count(platform()); });
    return count;
  };
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (held_count() < requests && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(held_count(), requests);

  // Four threads answer (each answer twice, the second ignored) while the
  // page leaves.
  std::vector<std::thread> answering;
  for (std::size_t t = 0; t < 4; ++t) {
    answering.emplace_back([&, t] {
      // Each thread takes every fourth request, so none is shared: thread 1 answers 1, 5, 9 and so
      // on up to 37, ten in all.
      for (std::size_t i = t; i < requests; i += 4) {
        http::Responder respond;
        {
          // The lock covers only the copy, so the threads can answer at the same time.
          std::lock_guard lock(mutex);
          respond = held[i];
        }
        respond(ok());
        respond(ok());
        // Spreads each thread's ten answers over at least 20 ms, to give the navigation a chance
        // to fall among them.
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  view.run("location.href = 'http://bridge.localhost/next.html';");
  // Kept in a variable and asserted after the joins: a failing ASSERT returns at once, and
  // destroying a thread that is still joinable ends the program.
  const bool arrived = view.wait_for_load(window::PageLoad::finished, "http://bridge.localhost/next.html").has_value();
  for (auto& thread : answering) thread.join();
  ASSERT_TRUE(arrived);
  // No request may stay behind, whether it was answered before or after its page left.
  EXPECT_EQ(held_count(), 0u);

  answer_at_once = true;
  auto answer = view.eval("fetch('http://ipc.localhost/now', { method: 'POST', body: 'x' }).then(r => r.text())");
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(json::write(*answer), "\"ok\"");
  EXPECT_EQ(held_count(), 0u);
}

}  // namespace
}  // namespace corvanel::e2e
