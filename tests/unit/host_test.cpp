/*
 * Runs the host and the start-up steps against a RecordingPlatform, which notes each window
 * operation as a line of text instead of opening windows. A builder collects plugins and is moved
 * into a Host with a context; run then initialises the plugins, starts the loop and creates the
 * windows. The tests read the order of these steps, and how far they got after a failure, from the
 * recorded operations, the returned status and the text on stderr.
 */
#include "host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "builtin_groups.h"
#include "startup.h"
#include "support/current_thread.h"
#include "support/startup_steps.h"
#include "window/fake/recording_platform.h"

namespace corvanel {
namespace {

// A plugin that notes its initialisation and can be told to fail. The list is borrowed, may be
// null, and must outlive the plugin; an empty failure text means success.
class NamedPlugin : public Plugin {
 public:
  NamedPlugin(std::string name, std::vector<std::string>* initialized, std::string failure = {})
      : name_(std::move(name)), initialized_(initialized), failure_(std::move(failure)) {}
  std::string_view name() const override { return name_; }
  Result<void> initialize(const json::Value& settings) override {
    // Noted before the failure is returned, so a plugin that fails still appears in the list. The
    // suffix tells whether it was given settings.
    if (initialized_) initialized_->push_back(name_ + (settings.is_null() ? ":null" : ":set"));
    if (!failure_.empty()) return make_error(failure_);
    return {};
  }
  bool handle(bridge::Invoke&) override { return false; }

 private:
  std::string name_;
  std::vector<std::string>* initialized_;
  std::string failure_;
};

HostBuilder make_builder() {
  // Dereferenced without a check, since this key source cannot fail; a test of a failing source
  // calls HostBuilder::create itself.
  return std::move(*HostBuilder::create([] { return Result<std::string>(std::string(20, 'k')); }));
}

// Copies the names, which are views into the plugins, so the result stays valid after the plugins
// are gone.
std::vector<std::string> names_of(const std::vector<std::unique_ptr<Plugin>>& plugins) {
  std::vector<std::string> names;
  for (const auto& plugin : plugins) names.emplace_back(plugin->name());
  return names;
}

BuiltinContext context_with_windows(std::vector<WindowConfig> windows) {
  auto context = std::move(*build_builtin_context());
  // Replaces the built-in window list rather than adding to it, so an empty list gives a host
  // without windows.
  context.config.windows = std::move(windows);
  return context;
}

WindowConfig window_labelled(std::string label, bool create = true) {
  WindowConfig config;
  config.label = std::move(label);
  config.create = create;
  return config;
}

TEST(HostBuilder, RegisteringUnderTheSameNameReplacesAndMovesToTheEnd) {
  auto builder = make_builder();
  builder.register_plugin(std::make_unique<NamedPlugin>("opener", nullptr));
  builder.register_plugin(std::make_unique<NamedPlugin>("other", nullptr));
  // Kept as an address to compare, not to be dereferenced after the next registration. The
  // replacement is allocated while the builder still owns the first plugin, so the two addresses
  // cannot be equal by chance.
  auto* first_opener = builder.plugins().front().get();
  builder.register_plugin(std::make_unique<NamedPlugin>("opener", nullptr));
  EXPECT_EQ(names_of(builder.plugins()), (std::vector<std::string>{"other", "opener"}));
  EXPECT_NE(builder.plugins().back().get(), first_opener);
}

TEST(HostBuilder, AFailingKeySourceFailsTheBuilder) {
  auto builder = HostBuilder::create([] { return Result<std::string>(make_error("no entropy")); });
  ASSERT_FALSE(builder.ok());
  EXPECT_EQ(builder.error().message, "no entropy");
}

TEST(Host, InitialisesApplicationPluginsThenBuiltinGroupsInOrder) {
  std::vector<std::string> initialized;
  auto builder = make_builder();
  builder.register_plugin(std::make_unique<NamedPlugin>("opener", &initialized));
  window::RecordingPlatform platform;
  // The builder is moved from here on; the plugins are then read through host.plugins().
  Host host(std::move(builder), context_with_windows({}), platform);
  ASSERT_TRUE(host.run().ok());

  // The built-in names are taken from builtin_group_names, so a new group needs no change here,
  // but its place after the application's plugins is still checked.
  std::vector<std::string> expected = {"opener"};
  for (const auto name : builtin_group_names()) expected.emplace_back(name);
  EXPECT_EQ(names_of(host.plugins()), expected);
  EXPECT_EQ(initialized, (std::vector<std::string>{"opener:null"}));
}

TEST(Host, APluginThatFailsToInitialiseStopsTheBuild) {
  std::vector<std::string> initialized;
  auto builder = make_builder();
  builder.register_plugin(std::make_unique<NamedPlugin>("first", &initialized, "broken"));
  builder.register_plugin(std::make_unique<NamedPlugin>("second", &initialized));
  window::RecordingPlatform platform;
  Host host(std::move(builder), context_with_windows({window_labelled("main")}), platform);
  auto result = host.run();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "failed to initialize plugin `first`: broken");
  // The second plugin is missing: initialisation stops at the first failure, and since the loop is
  // not started either, not even "run" is recorded.
  EXPECT_EQ(initialized, (std::vector<std::string>{"first:null"}));
  EXPECT_TRUE(platform.operations().empty()) << "the loop must not start";
}

TEST(Host, CreatesOnlyWindowsMarkedForCreationInListOrder) {
  window::RecordingPlatform platform;
  // The labels are deliberately out of alphabetical order, so creation in sorted order would fail
  // the comparison.
  Host host(make_builder(),
            context_with_windows({window_labelled("b"), window_labelled("skipped", false), window_labelled("a")}),
            platform);
  ASSERT_TRUE(host.run().ok());
  // Each web view is announced before its window, for an engine to start
  // alongside the window.
  const std::vector<std::string> expected = {"run",
                                             "prepare_webview b",
                                             "create_window b",
                                             "create_webview b b",
                                             "prepare_webview a",
                                             "create_window a",
                                             "create_webview a a"};
  EXPECT_EQ(platform.operations(), expected);
}

TEST(Host, AWebViewThatCannotBeCreatedFailsStartUpAndDestroysItsWindow) {
  window::RecordingPlatform platform;
  // Must be set before run, which creates the web views.
  platform.fail_next_create_webview("failed to create webview: no engine");
  Host host(make_builder(), context_with_windows({window_labelled("main"), window_labelled("second")}), platform);
  testing::internal::CaptureStderr();
  auto status = host.run();
  const std::string errors = testing::internal::GetCapturedStderr();
  // Unlike a failing plugin, which makes run return an error, a failure inside the loop gives a
  // good result that carries exit status 101.
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(*status, 101);
  EXPECT_NE(errors.find("Failed to setup app: runtime error: failed to create webview: no engine"),
            std::string::npos)
      << errors;
  const auto operations = platform.operations();
  // The window exists before its web view is tried, so it has to be taken down again; start-up
  // ends there and "second" is not begun.
  EXPECT_NE(std::find(operations.begin(), operations.end(), "destroy_window main"), operations.end());
  EXPECT_EQ(std::find(operations.begin(), operations.end(), "create_window second"), operations.end());
}

TEST(Host, TheLoopEndsWithStatusZeroWhenTheLastWindowIsGone) {
  window::RecordingPlatform platform;
  // Keeps the fake loop going until something calls exit, so the "exit 0" checked below has to
  // come from the host once both windows are closed.
  platform.keep_running_until_exit(true);
  Host host(make_builder(), context_with_windows({window_labelled("one"), window_labelled("two")}), platform);
  // Posted before run but carried out on the loop, when the windows to close exist.
  platform.post([&] { platform.request_close("one"); });
  platform.post([&] { platform.request_close("two"); });
  auto status = host.run();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(platform.operations().back(), "exit 0");
}

using test_support::working_steps;

TEST(Startup, BuildsTheContextOnANamedThreadWithAnEightMegabyteStack) {
  window::RecordingPlatform* platform = nullptr;
  auto steps = working_steps(platform);
  std::string thread_name;
  std::size_t stack_size = 0;
  // Runs on the thread that run_startup makes for it, so the name and stack size are taken inside
  // the step; the test reads them after run_startup has returned.
  steps.build_context = [&] {
    thread_name = test_support::current_thread_name();
    stack_size = test_support::current_thread_stack_size();
    return build_builtin_context();
  };
  EXPECT_EQ(run_startup(steps), 0);
  // A system may cut thread names short, as Linux does at 15 characters, so only as much of the
  // expected name as was reported is compared. An empty name would pass that, hence the minimum
  // length below.
  EXPECT_EQ(thread_name, std::string(context_thread_name).substr(0, thread_name.size()));
  EXPECT_GE(thread_name.size(), 15u);
  EXPECT_EQ(stack_size, 8u * 1024 * 1024);
}

TEST(Startup, FailuresEndWithStatus101AndAReport) {
  struct Case {
    const char* name;
    std::function<void(StartupSteps&)> break_step;
    std::vector<std::string> expected_lines;
  };
  // Each case breaks one step and lists pieces of the report in order. The key failure is reported
  // from thread 'main'; the two context failures are reported from the context thread first and
  // then once more as a failed creation. A thrown bad_alloc must end the same way as a returned
  // error.
  const Case cases[] = {
      {"random source",
       [](StartupSteps& s) { s.make_invoke_key = [] { return Result<std::string>(make_error("no entropy")); }; },
       {"thread 'main' stopped with a fatal error at ", "no entropy"}},
      {"context",
       [](StartupSteps& s) { s.build_context = [] { return Result<BuiltinContext>(make_error("bad version")); }; },
       {"thread 'generated context creation' stopped with a fatal error at ", "bad version",
        "the generated Context failed during its creation"}},
      {"context out of memory",
       [](StartupSteps& s) { s.build_context = []() -> Result<BuiltinContext> { throw std::bad_alloc(); }; },
       {"thread 'generated context creation' stopped with a fatal error at ", "uncaught exception: ",
        "the generated Context failed during its creation"}},
  };
  for (const auto& c : cases) {
    window::RecordingPlatform* platform = nullptr;
    // Fresh working steps for each case, so that one broken step does not carry over to the next.
    auto steps = working_steps(platform);
    c.break_step(steps);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_startup(steps), 101) << c.name;
    const std::string errors = testing::internal::GetCapturedStderr();
    std::size_t at = 0;
    for (const auto& line : c.expected_lines) {
      // The search resumes where the last piece was found, so pieces in the wrong order fail. When
      // one is missing, at becomes npos and the assertion ends the test.
      at = errors.find(line, at);
      ASSERT_NE(at, std::string::npos) << c.name << ": missing '" << line << "' in\n" << errors;
    }
    // Still null, as set above: the failure came before a platform was made.
    EXPECT_EQ(platform, nullptr) << c.name << ": the host must never start";
  }
}

}  // namespace
}  // namespace corvanel
