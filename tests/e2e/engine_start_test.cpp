// An engine that is missing or fails to start: creating the web view fails
// with the web view's error chain and no engine process stays behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "window/engine/engine_platform.h"
#include "window/engine/engine_test_access.h"

namespace corvanel::window::engine {
namespace {

// Each case gets a platform of its own and does its work in the callback run() makes once the loop
// is up. The results are kept outside that callback and checked after the loop has ended.
TEST(EngineStart, AMissingOrFailingEngineFailsTheWebViewAndLeavesNoProcess) {
  struct Case {
    const char* name;
    std::filesystem::path executable;
    const char* expected_start;
  };
  // Only the start of the message is compared. For the missing file it stops before the system's
  // own reason; /bin/false does start but exits at once, so just the common part of the chain is
  // expected.
  const Case cases[] = {
      {"missing", "/nonexistent/chromium", "failed to create webview: engine error: cannot start /nonexistent/chromium: "},
      {"ends at once", "/bin/false", "failed to create webview: engine error: "},
  };
  auto profile = std::filesystem::temp_directory_path() / "corvanel-e2e-start";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineOptions options;
    options.headless = true;
    options.executable = c.executable;
    options.start_timeout = std::chrono::milliseconds(10000);
    EnginePlatform platform(std::move(options));
    Result<void> created;
    // Starts at 0, so the -1 expected below can only come from asking the platform after the
    // failed creation.
    long process = 0;
    int code = platform.run([&] {
      WindowConfig config;
      ASSERT_TRUE(platform.create_window(config, {}).ok());
      WebViewOptions webview;
      webview.label = "main";
      webview.user_data_folder = profile.string();
      created = platform.create_webview("main", std::move(webview));
      process = window::engine::EngineTestAccess::engine_process_id(platform);
      // Ends the loop from inside its own callback; run() then returns this 0 as the exit code.
      platform.exit(0);
    });
    EXPECT_EQ(code, 0);
    ASSERT_FALSE(created.ok());
    EXPECT_TRUE(created.error().message.starts_with(c.expected_start)) << created.error().message;
    EXPECT_EQ(process, -1);
  }
  std::filesystem::remove_all(profile);
}

// The window itself is created normally; the web view is refused because of the proxy's ftp
// scheme.
TEST(EngineStart, AnInvalidProxyFailsTheWebViewBeforeAnythingStarts) {
  EngineOptions options;
  options.headless = true;
  EnginePlatform platform(std::move(options));
  Result<void> created;
  (void)platform.run([&] {
    WindowConfig config;
    ASSERT_TRUE(platform.create_window(config, {}).ok());
    WebViewOptions webview;
    webview.label = "main";
    webview.user_data_folder = std::filesystem::temp_directory_path().string();
    Url proxy;
    proxy.scheme = "ftp";
    proxy.host = "proxy.example";
    webview.proxy = proxy;
    created = platform.create_webview("main", std::move(webview));
    // Asked right after the refusal and before the loop is told to exit, so a process that had
    // been started could not have been ended by the shutdown.
    EXPECT_EQ(window::engine::EngineTestAccess::engine_process_id(platform), -1);
    platform.exit(0);
  });
  ASSERT_FALSE(created.ok());
  // Compared in full, unlike the start failures above: this text has no part that depends on the
  // system.
  EXPECT_EQ(created.error().message, "failed to create webview: Invalid proxy url");
}

}  // namespace
}  // namespace corvanel::window::engine
