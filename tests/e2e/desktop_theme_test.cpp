// A window that names no theme follows the desktop's light or dark
// preference, as the Linux desktop tells it (the GTK theme; the portal is
// kept out of reach), in the real engine.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"

namespace corvanel::e2e {
namespace {

// Sets or unsets variables of the test's environment until it ends.
class EnvironmentChange {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvironmentChange() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(EngineTest, AWindowThatNamesNoThemeFollowsTheDesktop) {
  serve_local("/index.html", page("local"));
  struct Case {
    const char* gtk_theme;
    Theme options_theme;
    const char* scheme;
  };
  const Case cases[] = {
      {"Adwaita:dark", Theme::light, "dark"},
      {"Adwaita", Theme::dark, "light"},
      {nullptr, Theme::dark, "dark"},  // the desktop says nothing: the host's choice stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gtk_theme ? c.gtk_theme : "no desktop preference");
    EnvironmentChange environment;
    environment.set("DBUS_SESSION_BUS_ADDRESS", nullptr);
    environment.set("XDG_CONFIG_HOME", "/nonexistent");
    environment.set("GTK_THEME", c.gtk_theme);
    auto& view = open("bridge://localhost/index.html",
                      [&c](View&, window::WebViewOptions& options) { options.theme = c.options_theme; });
    ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, "http://bridge.localhost/index.html"));
    auto scheme = view.eval("matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light'");
    ASSERT_TRUE(scheme.ok()) << scheme.error().message;
    EXPECT_EQ(scheme->as_string(), c.scheme);
  }
}

}  // namespace
}  // namespace corvanel::e2e
