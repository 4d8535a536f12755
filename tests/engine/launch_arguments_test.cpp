// The engine's command line: the layer's own flags, the web view's browser
// arguments minus those that would take the engine out of its hands, and the
// neutral first page.
#include <gtest/gtest.h>

#include <algorithm>

#include "window/engine/launch_arguments.h"

namespace corvanel::window::engine {
namespace {

// Compares whole strings, so a switch with another value does not count as present. To show that a
// switch is absent whatever its value, the tests compare prefixes instead.
bool has(const std::vector<std::string>& arguments, std::string_view argument) {
  return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
}

TEST(LaunchArguments, KeepThePipeAndProfileInTheLayersHands) {
  LaunchSettings settings;
  settings.headless = true;
  settings.user_data_folder = "/profile";
  settings.language = "de-AT";
  // Two switches that must survive, the autoplay policy and the proxy, stand among four that must
  // be dropped. The last but one, --app, follows a run of three spaces and still has to be
  // recognised.
  settings.browser_arguments =
      "--autoplay-policy=no-user-gesture-required --remote-debugging-port=9222 --user-data-dir=/other "
      "--proxy-server=http://127.0.0.1:8080   --app=https://x.example --remote-debugging-address=0.0.0.0";
  auto arguments = launch_arguments(settings);
  EXPECT_TRUE(has(arguments, "--remote-debugging-pipe"));
  EXPECT_TRUE(has(arguments, "--user-data-dir=/profile"));
  EXPECT_TRUE(has(arguments, "--headless=new"));
  EXPECT_TRUE(has(arguments, "--lang=de-AT"));
  EXPECT_TRUE(has(arguments, "--autoplay-policy=no-user-gesture-required"));
  EXPECT_TRUE(has(arguments, "--proxy-server=http://127.0.0.1:8080"));
  for (const auto& argument : arguments) {
    EXPECT_FALSE(argument.starts_with("--remote-debugging-port")) << argument;
    EXPECT_FALSE(argument.starts_with("--remote-debugging-address")) << argument;
    // Compared in full rather than by prefix, because the layer's own --user-data-dir=/profile has
    // to stay in the list.
    EXPECT_NE(argument, "--user-data-dir=/other");
    EXPECT_FALSE(argument.starts_with("--app=")) << argument;
  }
}

TEST(LaunchArguments, AnAppWindowOpensOnANeutralPageWithItsTitle) {
  LaunchSettings settings;
  settings.user_data_folder = "/profile";
  settings.title = "Corvanel";
  settings.width = 800;
  settings.height = 600;
  settings.position = std::pair{10, 20};
  auto arguments = launch_arguments(settings);
  // The title element is percent-encoded into the data URL: the angle brackets become %3C and %3E,
  // the slash %2F. The headless run above gets no --app at all.
  EXPECT_TRUE(has(arguments, "--app=data:text/html;charset=utf-8,%3Ctitle%3ECorvanel%3C%2Ftitle%3E"));
  EXPECT_TRUE(has(arguments, "--window-size=800,600"));
  EXPECT_TRUE(has(arguments, "--window-position=10,20"));
  EXPECT_FALSE(has(arguments, "--headless=new"));
  EXPECT_EQ(neutral_page_url("a</title><script>&#"),
            "data:text/html;charset=utf-8,%3Ctitle%3Ea%3C%2Ftitle%3E%3Cscript%3E%26%23%3C%2Ftitle%3E");
}

}  // namespace
}  // namespace corvanel::window::engine
