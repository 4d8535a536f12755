/*
 * Checks the question that offers to wait for a silent page or reload it: its wording, when it is
 * asked and what takes it down. Most tests report straight to UnresponsivePages over a recording
 * platform, some moving its clock by hand, and compare the question operations that were logged.
 * The last test runs a whole Host and fires the web view's hooks instead, so the way from a hook
 * or window event to the question is covered too.
 */
#include "unresponsive_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "commands/app_command_handler.h"
#include "host.h"
#include "window/fake/recording_platform.h"

namespace corvanel {
namespace {

using window::WaitOrReload;
using namespace std::chrono_literals;

constexpr const char* page_url = "https://app.example/app/index.html";

// The question operations only: what the user sees come and go.
std::vector<std::string> question_operations(const window::RecordingPlatform& platform) {
  std::vector<std::string> lines;
  for (const auto& line : platform.operations()) {
    // The platform's log holds other operations as well. A question operation with a new prefix
    // would go unseen by these tests until it is added here.
    if (line.starts_with("ask_") || line.starts_with("withdraw_") || line.starts_with("reload_")) lines.push_back(line);
  }
  return lines;
}

TEST(UnresponsivePageQuestion, NamesThePagesHostOrTheProgramForItsOwnPages) {
  // Only the host is named: the port, path and query of this address must not show up in the
  // message.
  const auto remote = unresponsive_page_question("https://app.example:8443/app/index.html?q=1", "corvanel");
  EXPECT_EQ(remote.title, "corvanel");
  EXPECT_EQ(remote.message,
            "app.example is not responding. Wait for it, or reload the page? Reloading loses what you have not saved.");
  EXPECT_EQ(remote.wait, "Wait");
  EXPECT_EQ(remote.reload, "Reload");
  // The program's own host counts under http and https alike, and text without a host falls back
  // to the program's name, so the message still says who is silent.
  for (const char* own : {"http://bridge.localhost/index.html", "https://bridge.localhost/", "not a url", ""}) {
    SCOPED_TRACE(own);
    EXPECT_TRUE(unresponsive_page_question(own, "corvanel").message.starts_with("corvanel is not responding."));
  }
}

// The table over a recording platform and a clock the test moves.
class UnresponsivePagesTest : public ::testing::Test {
 protected:
  // The web view comes first here but second in report: silent("other", "second") is web view
  // other in window second.
  void silent(const std::string& webview = "main", const std::string& window = "main") {
    pages_.report(window, webview, page_url, true);
  }
  void answers(const std::string& webview = "main") { pages_.report("main", webview, page_url, false); }

  window::RecordingPlatform platform_;
  UnresponsivePages::Clock::time_point now_{};
  // Declared last, as it uses the platform and reads now_ through its clock. The 20s is the
  // further wait after a Wait answer, and moving now_ makes it pass without sleeping.
  UnresponsivePages pages_{platform_, "corvanel", 20s, [this] { return now_; }};
};

TEST_F(UnresponsivePagesTest, AsksOnceWhateverTheReportsRepeat) {
  silent();
  silent();
  // Longer than the 20 s wait, but that wait starts with a Wait answer. A question still open is
  // not asked again however much time goes by.
  now_ += 30s;
  silent();
  EXPECT_EQ(question_operations(platform_), std::vector<std::string>{"ask_wait_or_reload main"});
  ASSERT_TRUE(platform_.question("main"));
  EXPECT_EQ(platform_.question("main")->message, unresponsive_page_question(page_url, "corvanel").message);
}

TEST_F(UnresponsivePagesTest, OneQuestionAWindowWhateverItsWebViews) {
  silent("main", "main");
  silent("side", "main");
  silent("other", "second");
  // The web view side adds no line, because window main already has its question open. Window
  // second gets its own.
  EXPECT_EQ(question_operations(platform_),
            (std::vector<std::string>{"ask_wait_or_reload main", "ask_wait_or_reload second"}));
}

TEST_F(UnresponsivePagesTest, ReloadReloadsTheSilentPage) {
  silent();
  ASSERT_TRUE(platform_.answer_question("main", WaitOrReload::reload));
  EXPECT_EQ(question_operations(platform_),
            (std::vector<std::string>{"ask_wait_or_reload main", "reload_unresponsive main"}));
}

TEST_F(UnresponsivePagesTest, WaitAsksAgainOnlyAfterAFurtherWait) {
  silent();
  ASSERT_TRUE(platform_.answer_question("main", WaitOrReload::wait));
  // 19 s after the answer is still too soon. One more second makes exactly 20 s, which is enough,
  // so the limit itself counts as waited.
  now_ += 19s;
  silent();
  EXPECT_EQ(question_operations(platform_).size(), 1u) << "asked again too soon";
  now_ += 1s;
  silent();
  EXPECT_EQ(question_operations(platform_),
            (std::vector<std::string>{"ask_wait_or_reload main", "ask_wait_or_reload main"}));
}

TEST_F(UnresponsivePagesTest, APageThatAnswersAgainTakesItsQuestionAway) {
  silent();
  answers();
  EXPECT_EQ(question_operations(platform_),
            (std::vector<std::string>{"ask_wait_or_reload main", "withdraw_question main"}));
  EXPECT_FALSE(platform_.question("main"));
  // A new spell is a new question, without the wait of the last one.
  silent();
  // The clock has not moved since the first question, so this also shows that no wait was left
  // over from it.
  EXPECT_TRUE(platform_.question("main"));
}

TEST(UnresponsivePages, AnAnswerAfterThePageWentDoesNothing) {
  // Declared outside the inner scope so that the reply can outlive the table it was made by.
  window::WaitOrReloadReply late;
  // The platform's reply, kept as a backend that is slow to take the
  // question down would still hold it.
  struct Keeping : window::RecordingPlatform {
    window::WaitOrReloadReply* kept;
    void ask_wait_or_reload(const std::string& label, const window::WaitOrReloadQuestion& question,
                            window::WaitOrReloadReply reply) override {
      *kept = reply;
      RecordingPlatform::ask_wait_or_reload(label, question, std::move(reply));
    }
  } keeping;
  keeping.kept = &late;
  {
    UnresponsivePages pages(keeping, "corvanel");
    pages.report("main", "main", page_url, true);
    // Takes the question down, yet the copy in late can still be called. Called now, with the
    // table alive but the page forgotten, it must not reload anything.
    pages.forget("main");
    ASSERT_TRUE(late);
    late(WaitOrReload::reload);
  }
  late(WaitOrReload::reload);  // after the table itself went
  // Neither late call may add a reload_unresponsive line, though both answer reload.
  EXPECT_EQ(question_operations(keeping),
            (std::vector<std::string>{"ask_wait_or_reload main", "withdraw_question main"}));
}

// The host's own wiring: the web view's hook reaches the question, and the
// page going takes it away.
TEST(HostUnresponsivePage, TheWebViewsReportsReachTheQuestion) {
  struct Case {
    const char* name;
    // Runs once the question is up. The expected list is the whole log of question operations,
    // including the first ask.
    std::function<void(window::RecordingPlatform&, const window::WebViewOptions&)> then;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"the user reloads",
       [](window::RecordingPlatform& p, const window::WebViewOptions&) {
         (void)p.answer_question("main", WaitOrReload::reload);
       },
       {"ask_wait_or_reload main", "reload_unresponsive main"}},
      {"the user waits",
       [](window::RecordingPlatform& p, const window::WebViewOptions& options) {
         (void)p.answer_question("main", WaitOrReload::wait);
         // Repeats the report right after the answer, inside the further wait, so no second ask is
         // expected.
         options.renderer_unresponsive_hook(true);
       },
       {"ask_wait_or_reload main"}},
      {"the page answers again",
       [](window::RecordingPlatform&, const window::WebViewOptions& options) {
         options.renderer_unresponsive_hook(false);
       },
       {"ask_wait_or_reload main", "withdraw_question main"}},
      {"the renderer goes",
       [](window::RecordingPlatform&, const window::WebViewOptions& options) { options.renderer_gone_hook(); },
       {"ask_wait_or_reload main", "withdraw_question main"}},
      {"the web view closes",
       [](window::RecordingPlatform& p, const window::WebViewOptions&) {
         // A closing web view is told to the host as a window event, not through one of the hooks
         // in the options.
         window::WindowEvent closed;
         closed.kind = window::WindowEvent::Kind::webview_closed;
         closed.window_label = "main";
         closed.webview_label = "main";
         p.raise(closed);
       },
       {"ask_wait_or_reload main", "withdraw_question main"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window::RecordingPlatform platform;
    std::optional<window::WaitOrReloadQuestion> asked;
    auto builder = std::move(*HostBuilder::create([] { return Result<std::string>(std::string(20, 'k')); }));
    builder.set_command_handler(commands::AppCommandHandler{});
    auto context = std::move(*build_builtin_context());
    // Read before the context is moved into the host below. The package's name is used when the
    // config sets no app name.
    const std::string app_name = context.config.app_name.value_or(context.package.name);
    WindowConfig main;
    main.label = "main";
    context.config.windows = {main};
    // Posted before the host runs and carried out by its loop, when the web view main must already
    // have its options.
    platform.post([&] {
      const window::WebViewOptions* options = platform.webview_options("main");
      ASSERT_NE(options, nullptr);
      // The unresponsive hook carries only a flag, so the host has to learn the page's address
      // from this load first.
      options->page_load_hook(window::PageLoad::started, page_url);
      options->renderer_unresponsive_hook(true);
      // Kept now, because the next step may withdraw the question.
      asked = platform.question("main");
      c.then(platform, *options);
      // Ends the loop, so that run returns and the checks below can follow.
      platform.exit(0);
    });
    Host host(std::move(builder), std::move(context), platform);
    ASSERT_TRUE(host.run().ok());
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->title, app_name);
    EXPECT_EQ(asked->message, unresponsive_page_question(page_url, app_name).message);
    EXPECT_EQ(question_operations(platform), c.expected);
  }
}

}  // namespace
}  // namespace corvanel
