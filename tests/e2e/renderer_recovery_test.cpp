// A web view whose renderer goes, in the real engine, with the bridge wired
// as the host wires it: the dead document's calls and listeners go with it,
// and the page it showed comes back and works.
#include <chrono>
#include <functional>
#include <thread>

#include "backend.h"
#include "bridge_fixture.h"

namespace corvanel::e2e {
namespace {

constexpr std::string_view greeting = R"("Hello, World! You've been greeted from Native!")";

// The ways a renderer goes: the engine's own crash of the page, and the
// process ended from outside, as the system does under memory pressure.
struct Failure {
  const char* name;
  std::function<void(View&)> cause;
};

const Failure failures[] = {
    {"crashed", [](View& view) { (void)page_command(view, "Page.crash", "{}"); }},
    {"killed",
     [](View&) {
       const auto killed = backend::kill_renderers(EngineEnvironment::platform());
       EXPECT_TRUE(killed.ok()) << killed.error().message;
     }},
};

class RendererRecoveryTest : public BridgeTest, public ::testing::WithParamInterface<Failure> {
 protected:
  // Counts the page's documents in its session's storage, which outlives
  // the renderer.
  static std::string counting_page() {
    return page("app", "sessionStorage.n = String(Number(sessionStorage.n || 0) + 1);");
  }
};

TEST_P(RendererRecoveryTest, ThePageComesBackAndTheDeadDocumentsCallsAndListenersGoWithIt) {
  const std::string url = std::string(remote_origin) + "/app/index.html";
  serve_remote("/app/index.html", counting_page());
  View& view = open_bridge(url);
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, url));

  // A call still waiting when the renderer goes, and a listener.
  view.run(
      "window.__BRIDGE_INTERNALS__.invoke('plugin:test|held', { n: 1 })"
      ".then((value) => { window.heard = value; sessionStorage.heard = 'yes'; })");
  ASSERT_TRUE(held_.wait_for(1, 5s));
  EXPECT_EQ(eval_text(view,
                      "window.__BRIDGE_INTERNALS__.invoke('plugin:event|listen', { event: 'app://tick', "
                      "target: { kind: 'Any' }, handler: window.__BRIDGE_INTERNALS__.transformCallback("
                      "() => { sessionStorage.ticked = 'yes'; }) }).then(() => 'listening')"),
            "\"listening\"");
  ASSERT_EQ(router_.records().size(), 1u);

  const auto loads_before = view.loads().size();
  const auto crashed_at = std::chrono::steady_clock::now();
  GetParam().cause(view);
  std::optional<PageLoadRecord> reloaded;
  for (auto until = crashed_at + 15s; !reloaded && std::chrono::steady_clock::now() < until;) {
    const auto loads = view.loads();
    for (std::size_t i = loads_before; i < loads.size(); ++i) {
      if (loads[i].event == window::PageLoad::finished && loads[i].url == url) reloaded = loads[i];
    }
    if (!reloaded) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(reloaded) << "the page did not come back";
  EXPECT_EQ(eval_text(view, "sessionStorage.n"), "\"2\"");
  EXPECT_EQ(eval_text(view, "window.__BRIDGE_INTERNALS__.invoke('greet', { name: 'World' })"), greeting);
  std::printf("[recovery] from the renderer %s to the page greeting again: %lld ms\n", GetParam().name,
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - crashed_at)
                      .count()));

  // The dead document's listener was forgotten; its call's late answer runs
  // nowhere, neither in the page that came back nor twice.
  EXPECT_EQ(router_.records().size(), 0u);
  EXPECT_EQ(held_.answer_all(), 1u);
  (void)router_.emit("app://tick", json::Value());
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(eval_text(view, "[String(window.heard), String(sessionStorage.heard), String(sessionStorage.ticked)]"),
            R"(["undefined","undefined","undefined"])");
}

INSTANTIATE_TEST_SUITE_P(Renderer, RendererRecoveryTest, ::testing::ValuesIn(failures),
                         [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvanel::e2e
