/*
 * Checks how the desktop's preference for dark is found, first with the text parsers on plain
 * strings, then with desktop_prefers_dark on a made-up environment and a settings file in a
 * temporary folder. The answers are optional: an empty one means the source has no opinion, which
 * differs from false, a preference for light.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "system/desktop_theme.h"

namespace corvanel::system {
namespace {

namespace fs = std::filesystem;

TEST(DesktopTheme, ReadsThePortalReplyAndGtkSettings) {
  struct Case {
    const char* text;
    std::optional<bool> dark;
  };
  // The number decides: 1 is dark, 2 is light and 0 is no answer. 12 must not be taken for 1, and
  // a reply cut off before its number gives no answer.
  const Case portal[] = {
      {"(<<uint32 1>>,)\n", true}, {"(<uint32 1>,)", true},  {"(<<uint32 2>>,)\n", false},
      {"(<<uint32 0>>,)\n", {}},   {"(<<uint32 12>>,)", {}}, {"", {}},
      {"(<<uint32 ", {}},
  };
  for (const auto& c : portal) EXPECT_EQ(portal_prefers_dark(c.text), c.dark) << c.text;

  // A dark theme name or the preference key alone is enough for true, even when the other says
  // light. Keys count only under [Settings], and a file with neither key gives no answer.
  const Case settings[] = {
      {"[Settings]\ngtk-application-prefer-dark-theme=1\n", true},
      {"[Settings]\ngtk-application-prefer-dark-theme = true\r\n", true},
      {"[Settings]\ngtk-theme-name=Adwaita-dark\ngtk-application-prefer-dark-theme=0\n", true},
      {"[Settings]\ngtk-theme-name=Adwaita\ngtk-application-prefer-dark-theme=1\n", true},
      {"[Settings]\ngtk-theme-name=Adwaita\n", false},
      {"[Settings]\ngtk-application-prefer-dark-theme=0\n", false},
      {"[Other]\ngtk-application-prefer-dark-theme=1\n", {}},
      {"gtk-application-prefer-dark-theme=1\n", {}},
      {"[Settings]\ngtk-font-name=Sans 10\n", {}},
      {"", {}},
  };
  for (const auto& c : settings) EXPECT_EQ(gtk_settings_prefer_dark(c.text), c.dark) << c.text;

  EXPECT_TRUE(theme_name_is_dark("Adwaita:dark"));
  EXPECT_TRUE(theme_name_is_dark("Yaru-Dark"));
  EXPECT_FALSE(theme_name_is_dark("Adwaita"));
}

TEST(DesktopTheme, TakesGtkThemeBeforeTheSettingsFilesAndSaysNothingWithoutEither) {
  const fs::path home = fs::temp_directory_path() / ("corvanel-theme-" + std::to_string(std::random_device{}()));
  fs::create_directories(home / "gtk-3.0");
  // The temporary stream closes at the end of this statement, so the file is complete before
  // anything reads it.
  std::ofstream(home / "gtk-3.0" / "settings.ini") << "[Settings]\ngtk-application-prefer-dark-theme=1\n";
  struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    std::optional<bool> dark;
  };
  const Case cases[] = {
      {"settings file", {{"XDG_CONFIG_HOME", home.string()}}, true},
      {"GTK_THEME first", {{"XDG_CONFIG_HOME", home.string()}, {"GTK_THEME", "Adwaita"}}, false},
      {"GTK_THEME dark", {{"GTK_THEME", "Adwaita:dark"}}, true},
      // A bus that does not answer is passed over, quickly.
      {"no bus there", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}, {"GTK_THEME", "Adwaita:dark"}}, true},
      {"no settings", {{"XDG_CONFIG_HOME", (home / "missing").string()}}, {}},
      {"nothing at all", {}, {}},
  };
  for (const auto& c : cases) {
    // A variable missing from the map reads as unset, so the real session's values do not come
    // through this lookup.
    const Environment environment = [&c](std::string_view name) -> std::optional<std::string> {
      auto found = c.variables.find(std::string(name));
      if (found == c.variables.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(desktop_prefers_dark(environment), c.dark) << c.name;
  }
  // The checks in the loop are EXPECTs, which do not leave the test, so the folder is removed even
  // after a failed case.
  fs::remove_all(home);
}

}  // namespace
}  // namespace corvanel::system
