// A page whose renderer stops answering (a script that does not end), in the
// real engine, with the bridge and the question wired as the host wires
// them: the user is asked once, in a window of the engine's own; waiting
// keeps the page and what it held, reloading brings it back fresh, and a
// page that answers again before the user chooses takes the question away.
#include <chrono>
#include <thread>

#include "bridge_fixture.h"
#include "window/engine/engine_platform.h"
#include "window/engine/engine_test_access.h"

namespace corvanel::e2e {
namespace {

using window::engine::EngineTestAccess;

// The questions are shown by the engine layer, which this file's build has.
window::engine::EnginePlatform& engine() {
  return static_cast<window::engine::EnginePlatform&>(EngineEnvironment::platform());
}

constexpr std::string_view greeting = R"("Hello, World! You've been greeted from Native!")";

class UnresponsivePageTest : public BridgeTest {
 protected:
  void SetUp() override {
    url_ = std::string(remote_origin) + "/app/busy.html";
    // What the user typed lives only in the document.
    serve_remote("/app/busy.html", page("<p>busy</p>",
                                        "window.draft = 'typed, not saved';"
                                        "window.busy = (ms) => setTimeout(() => {"
                                        " const end = Date.now() + ms; while (Date.now() < end) {} }, 0);"));
    view_ = &open_bridge(url_);
    ASSERT_TRUE(view_->wait_for_load(window::PageLoad::finished, url_));
    on_loop([&] { asked_before_ = EngineTestAccess::questions_asked(engine()); });
  }

  std::optional<window::WaitOrReloadQuestion> question() {
    std::optional<window::WaitOrReloadQuestion> open;
    on_loop([&] { open = EngineTestAccess::open_question(engine(), view_->label()); });
    return open;
  }
  std::size_t questions_asked() {
    std::size_t asked = 0;
    on_loop([&] { asked = EngineTestAccess::questions_asked(engine()); });
    return asked - asked_before_;
  }
  // Waits until the question is open (or, with false, closed).
  bool wait_for_question(bool open, std::chrono::seconds timeout = 15s) {
    for (auto until = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < until;) {
      if (question().has_value() == open) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // Clicks a button once the question's page shows it.
  bool click(std::string_view button) {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
      bool clicked = false;
      on_loop([&] { clicked = EngineTestAccess::click_question_button(engine(), view_->label(), button); });
      if (clicked) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  std::string url_;
  View* view_ = nullptr;
  std::size_t asked_before_ = 0;
};

TEST_F(UnresponsivePageTest, WaitingKeepsThePageAndWhatItHeld) {
  const auto loads_before = view_->loads().size();
  view_->run("busy(14000)");
  ASSERT_TRUE(wait_for_question(true)) << "nobody was asked";
  const auto asked = question();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->title, "corvanel");
  EXPECT_EQ(asked->message,
            "remote.test is not responding. Wait for it, or reload the page? Reloading loses what you have not saved.");
  EXPECT_EQ(asked->wait, "Wait");
  EXPECT_EQ(asked->reload, "Reload");

  ASSERT_TRUE(click("wait"));
  EXPECT_TRUE(wait_for_question(false, 5s)) << "the question stayed after the answer";
  // The page comes back by itself, with what it held, and works.
  EXPECT_EQ(eval_text(*view_, "window.draft", 30s), "\"typed, not saved\"");
  EXPECT_EQ(eval_text(*view_, "window.__BRIDGE_INTERNALS__.invoke('greet', { name: 'World' })"), greeting);
  EXPECT_EQ(view_->loads().size(), loads_before) << "the page was loaded again";
  EXPECT_EQ(questions_asked(), 1u);
}

TEST_F(UnresponsivePageTest, APageThatAnswersAgainTakesTheQuestionAway) {
  view_->run("busy(7000)");
  ASSERT_TRUE(wait_for_question(true)) << "nobody was asked";
  EXPECT_TRUE(wait_for_question(false, 20s)) << "the question stayed after the page answered";
  EXPECT_EQ(eval_text(*view_, "window.draft"), "\"typed, not saved\"");
  EXPECT_EQ(questions_asked(), 1u);
}

TEST_F(UnresponsivePageTest, ReloadingLoadsThePageAgain) {
  const auto loads_before = view_->loads().size();
  view_->run("setTimeout(() => { for (;;) {} }, 0)");
  ASSERT_TRUE(wait_for_question(true)) << "nobody was asked";
  ASSERT_TRUE(click("reload"));

  std::optional<PageLoadRecord> reloaded;
  for (auto until = std::chrono::steady_clock::now() + 20s; !reloaded && std::chrono::steady_clock::now() < until;) {
    const auto loads = view_->loads();
    for (std::size_t i = loads_before; i < loads.size(); ++i) {
      if (loads[i].event == window::PageLoad::finished && loads[i].url == url_) reloaded = loads[i];
    }
    if (!reloaded) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(reloaded) << "the page did not come back";
  EXPECT_FALSE(question());
  EXPECT_EQ(eval_text(*view_, "window.__BRIDGE_INTERNALS__.invoke('greet', { name: 'World' })"), greeting);
  EXPECT_EQ(questions_asked(), 1u);
}

}  // namespace
}  // namespace corvanel::e2e
