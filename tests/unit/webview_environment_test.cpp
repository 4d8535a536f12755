// The portable rules around a web view's start: browser arguments, custom
// scheme URLs, the user-data folder, loader overrides and the language.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/wildcard.h"
#include "system/local_app_data.h"
#include "system/locale_name.h"
#include "system/ui_language.h"
#include "window/browser_arguments.h"
#include "window/custom_scheme_url.h"
#include "window/loader_environment.h"
#include "window/user_data_folder.h"

namespace corvanel::window {
namespace {

// This text is also the expected result of the "program defaults" row. The autoplay switch stands
// last, so leaving it out yields a plain prefix of this string. The space closing the first
// literal separates two switches once the compiler joins the literals.
constexpr const char* program_arguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --enable-features=RemoveRedirectionBitmap "
    "--autoplay-policy=no-user-gesture-required";

// Stands in for the process environment, so the tests never read or change real variables. The
// lambda owns its map, which lets callers pass a temporary. A missing name gives nullopt, which
// stays distinct from a variable set to an empty string.
system::Environment table(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// Fills the Url by hand instead of parsing text, so a test can set a scheme and port combination
// directly. The path "/" must not reach the switch: the expected proxy values end at the port.
Url proxy(std::string scheme, std::string host, std::optional<std::uint16_t> port) {
  Url url;
  url.scheme = std::move(scheme);
  url.host = std::move(host);
  url.port = port;
  url.path = "/";
  return url;
}

TEST(BrowserArguments, DefaultsAutoplayProxyAndOverride) {
  struct Case {
    const char* name;
    std::optional<Url> proxy;
    std::optional<std::string> additional;
    bool autoplay;
    std::string expected;
  };
  const std::string base = program_arguments;
  // The default text without its last switch and without the space before it, so a trailing blank
  // in the result would fail the comparison.
  const std::string without_autoplay =
      "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --enable-features=RemoveRedirectionBitmap";
  // The last two rows show that a present value for the additional arguments replaces the whole
  // line. "--foo --bar=1" comes out alone although that row also sets a proxy and autoplay, and an
  // empty string gives an empty line, whereas nullopt gives the defaults. Without a port the colon
  // after the host remains.
  const Case cases[] = {
      {"program defaults", std::nullopt, std::nullopt, true, base},
      {"no autoplay", std::nullopt, std::nullopt, false, without_autoplay},
      {"http proxy", proxy("http", "127.0.0.1", 8080), std::nullopt, true,
       base + " --proxy-server=http://127.0.0.1:8080"},
      {"socks5 proxy", proxy("socks5", "proxy.example", 1080), std::nullopt, true,
       base + " --proxy-server=socks5://proxy.example:1080"},
      // A default port is dropped when the URL is parsed; both forms give an empty port.
      {"http proxy without port", proxy("http", "proxy.example", std::nullopt), std::nullopt, true,
       base + " --proxy-server=http://proxy.example:"},
      {"IPv6 proxy", proxy("http", "[::1]", 3128), std::nullopt, true, base + " --proxy-server=http://[::1]:3128"},
      {"additional arguments win over everything", proxy("http", "127.0.0.1", 8080), "--foo --bar=1", true,
       "--foo --bar=1"},
      {"empty additional arguments", std::nullopt, "", true, ""},
  };
  for (const auto& c : cases) {
    WebViewOptions options;
    options.proxy = c.proxy;
    options.additional_browser_args = c.additional;
    options.autoplay = c.autoplay;
    auto arguments = build_browser_arguments(options);
    // Must stop the test on failure, because the next line dereferences the result.
    ASSERT_TRUE(arguments.ok()) << c.name;
    EXPECT_EQ(*arguments, c.expected) << c.name;
  }
  // Measures the literal written here, not the output of the builder: 63 characters up to and
  // including the space, then 41 for the second switch, make 104.
  EXPECT_EQ(std::string_view("--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
                             "--enable-features=RemoveRedirectionBitmap")
                .size(),
            104u);
}

// Host and port are filled in for each row, so the scheme is what the refusal turns on. Even https
// is refused, although http is accepted as a proxy scheme.
TEST(BrowserArguments, RefusesOtherProxySchemes) {
  for (const char* scheme : {"https", "socks4", "ftp", "file"}) {
    WebViewOptions options;
    options.proxy = proxy(scheme, "proxy.example", 1);
    auto arguments = build_browser_arguments(options);
    ASSERT_FALSE(arguments.ok()) << scheme;
    EXPECT_EQ(arguments.error().message, "Invalid proxy url");
  }
}

TEST(CustomSchemeUrl, RewritesBothWays) {
  const std::vector<std::string> schemes = {"bridge", "ipc"};
  struct Case {
    const char* engine;
    const char* custom;
    bool https;
  };
  // Escapes such as %3A and %7C, the query and the fragment must come through unchanged in both
  // directions; decoding them would break the round trip. The last row switches the engine side to
  // https, while the custom form stays the same.
  const Case cases[] = {
      {"http://bridge.localhost/index.html", "bridge://localhost/index.html", false},
      {"http://bridge.localhost/assets/index-BqZQHeuo.js", "bridge://localhost/assets/index-BqZQHeuo.js", false},
      {"http://ipc.localhost/plugin%3Aevent%7Clisten", "ipc://localhost/plugin%3Aevent%7Clisten", false},
      {"https://ipc.localhost/greet?x=1#f", "ipc://localhost/greet?x=1#f", true},
  };
  for (const auto& c : cases) {
    std::string engine = c.engine;
    std::string name = engine.substr(engine.find("://") + 3, engine.find(".localhost") - engine.find("://") - 3);
    EXPECT_EQ(to_custom_scheme_url(c.engine, name, c.https), c.custom);
    EXPECT_EQ(to_engine_url(c.custom, schemes, c.https), c.engine);
    EXPECT_EQ(custom_scheme_of(c.engine, schemes, c.https), name);
  }
  // Scheme word, host and scheme name must all match.
  EXPECT_EQ(to_custom_scheme_url("https://bridge.localhost/", "bridge", false), std::nullopt);
  // The host must end right after "localhost"; a longer host that merely begins with the expected
  // text is a different site.
  EXPECT_EQ(custom_scheme_of("http://bridge.localhost.evil.example/", schemes, false), std::nullopt);
  // The expected host text counts only in the host position, not in the path.
  EXPECT_EQ(custom_scheme_of("http://evil.example/bridge.localhost", schemes, false), std::nullopt);
  EXPECT_EQ(custom_scheme_of("http://other.localhost/", schemes, false), std::nullopt);
  // A URL that stops after the host, with no slash, still names its scheme.
  EXPECT_EQ(custom_scheme_of("http://ipc.localhost", schemes, false), "ipc");
}

// Every form of our hosts that the engine would take to the loopback address
// is told, and caught by a filter pattern, so that no other process can serve
// a page there; hosts that merely look like ours are neither.
TEST(CustomSchemeUrl, EveryFormOfOurHostsIsToldAndFiltered) {
  const std::vector<std::string> schemes = {"bridge", "ipc"};
  struct Case {
    const char* url;
    bool ours;
  };
  const Case cases[] = {
      {"http://bridge.localhost/", true},
      {"https://bridge.localhost/app/index.html", true},
      {"http://bridge.localhost:18417/probe.html", true},
      {"https://bridge.localhost:8443/", true},
      {"http://ipc.localhost:8080/greet", true},
      {"http://bridge.localhost./", true},
      {"http://bridge.localhost.:8080/", true},
      {"http://user:pass@bridge.localhost/", true},
      {"http://user@ipc.localhost:1/x", true},
      {"http://bridge.localhost.example.com/", false},
      {"http://bridge.localhostx/", false},
      {"http://other.localhost/", false},
      {"http://localhost/", false},
      {"http://127.0.0.1:18417/", false},
      {"https://app.corvanel.example/bridge.localhost", false},
      {"https://app.corvanel.example/?next=http://bridge.localhost:1/", false},
      {"ws://bridge.localhost:8080/", false},
      {"bridge://localhost/index.html", false},
  };
  std::vector<WildcardPattern> patterns;
  for (const auto& name : schemes) {
    for (const auto& text : scheme_host_patterns(name)) patterns.push_back(*WildcardPattern::compile(text));
  }
  for (const Case& c : cases) {
    EXPECT_EQ(names_scheme_host(c.url, schemes), c.ours) << c.url;
    if (!c.ours) continue;
    const bool filtered =
        std::any_of(patterns.begin(), patterns.end(), [&](const WildcardPattern& p) { return p.matches(c.url); });
    EXPECT_TRUE(filtered) << c.url;
  }
}

TEST(CustomSchemeUrl, FirstNavigationRewritesOnlyRegisteredSchemes) {
  const std::vector<std::string> schemes = {"bridge", "ipc"};
  EXPECT_EQ(to_engine_url("bridge://localhost/index.html", schemes, false), "http://bridge.localhost/index.html");
  EXPECT_EQ(to_engine_url("bridge://localhost/index.html", schemes, true), "https://bridge.localhost/index.html");
  // Addresses outside the registered schemes come back unchanged rather than as an error, so a
  // caller can pass any first address through.
  EXPECT_EQ(to_engine_url("https://app.corvanel.example/app/index.html", schemes, false),
            "https://app.corvanel.example/app/index.html");
  EXPECT_EQ(to_engine_url("other://localhost/x", schemes, false), "other://localhost/x");
  // The scheme name alone is not enough: without "//" the text is left as it is, although "bridge"
  // is registered.
  EXPECT_EQ(to_engine_url("bridge:localhost", schemes, false), "bridge:localhost");
}

TEST(UserDataFolder, FollowsTheDataHomeRules) {
  struct Case {
    std::map<std::string, std::string> environment;
    std::optional<std::string> expected;
  };
  // An absolute XDG_DATA_HOME wins over HOME. A relative one is ignored, as if it were unset, and
  // the folder falls back to .local/share under HOME. With neither variable there is no folder to
  // name, so the call fails.
  const Case cases[] = {
      {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/com.corvanel.app"},
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/com.corvanel.app"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.local/share/com.corvanel.app"},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto folder = default_user_data_folder(application_identifier, table(c.environment));
    EXPECT_EQ(folder.ok(), c.expected.has_value());
    // Reads the values only when both sides have one; a mismatch was already reported by the line
    // above.
    if (folder.ok() && c.expected) {
      EXPECT_EQ(*folder, *c.expected);
    }
  }
}

TEST(UserDataFolder, IsCreatedWithParentsAndReused) {
  // GoogleTest reports seed 0 unless shuffling is on, so ordinary runs use the same path. Clearing
  // it first removes what a run that stopped at a failed ASSERT left behind.
  auto root = std::filesystem::temp_directory_path() / ("corvanel-udf-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(root);
  // Neither "a" nor "b" exists yet, so ensure_folder has to create several levels at once.
  auto folder = *default_user_data_folder(application_identifier, table({{"XDG_DATA_HOME", (root / "a" / "b").string()}}));
  ASSERT_TRUE(ensure_folder(folder).ok());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The temporary stream closes at the end of this statement, so the marker is on disk before the
  // second call. It shows that an existing folder is kept with its contents.
  std::ofstream(std::filesystem::path(folder) / "kept") << "x";
  ASSERT_TRUE(ensure_folder(folder).ok());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "kept"));

  // A file in the way is a file-system error, not a silent success.
  std::ofstream(root / "file") << "x";
  auto blocked = ensure_folder((root / "file" / application_identifier).string());
  ASSERT_FALSE(blocked.ok());
  EXPECT_NE(blocked.error().message.find("Not a directory"), std::string::npos) << blocked.error().message;
  // Here the target itself is a regular file. Its existence must not pass for an existing folder.
  auto occupied = ensure_folder((root / "file").string());
  ASSERT_FALSE(occupied.ok());
  std::filesystem::remove_all(root);
}

TEST(LoaderEnvironment, OverridesTheFoldersOnlyWhenSet) {
  auto none = read_loader_overrides(table({}));
  EXPECT_FALSE(none.browser_executable_folder);
  // With no override the host's own folder is returned as given.
  EXPECT_EQ(effective_user_data_folder("/host", none), "/host");

  auto both = read_loader_overrides(
      table({{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "/opt/engine"}, {"WEBVIEW2_USER_DATA_FOLDER", "/tmp/profile"}}));
  EXPECT_EQ(both.browser_executable_folder, "/opt/engine");
  EXPECT_EQ(effective_user_data_folder("/host", both), "/tmp/profile");
}

TEST(LoaderEnvironment, AFixedRuntimeFolderLiesUnderTheResourceDirectory) {
  const std::string resources = "/opt/corvanel";
  // Joined as the library joins paths on each system.
  const auto fixed = fixed_runtime_folder(FixedWebviewRuntime{"runtime/148"}, resources);
  ASSERT_TRUE(fixed.has_value());
  // Compares as paths rather than as text, so a different but equivalent separator does not fail
  // the test.
  EXPECT_EQ(std::filesystem::path(*fixed), std::filesystem::path(resources) / "runtime/148");
  // Only a configuration that ships a runtime names one, and only where the
  // resource directory is known.
  EXPECT_EQ(fixed_runtime_folder(WebviewInstaller{}, resources), std::nullopt);
  EXPECT_EQ(fixed_runtime_folder(FixedWebviewRuntime{"runtime"}, std::nullopt), std::nullopt);
}

TEST(Language, FromTheLocaleEnvironment) {
  struct Case {
    std::map<std::string, std::string> environment;
    const char* expected;
  };
  // LC_ALL and LC_MESSAGES each win over LANG. Encoding and modifier are cut off and the
  // underscore becomes a hyphen: "de_AT.UTF-8@euro" gives "de-AT". C, POSIX, malformed text and an
  // empty environment all end at "en-US".
  const Case cases[] = {
      {{{"LANG", "en_US.UTF-8"}}, "en-US"},
      {{{"LANG", "de_AT.UTF-8@euro"}}, "de-AT"},
      {{{"LC_ALL", "fr_CA.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "fr-CA"},
      {{{"LC_MESSAGES", "pt_BR"}, {"LANG", "de_DE.UTF-8"}}, "pt-BR"},
      {{{"LANG", "ja"}}, "ja"},
      {{{"LANG", "C.UTF-8"}}, "en-US"},
      {{{"LANG", "POSIX"}}, "en-US"},
      {{{"LANG", "../../etc"}}, "en-US"},
      {{}, "en-US"},
  };
  for (const auto& c : cases) EXPECT_EQ(system::ui_language(table(c.environment)), c.expected);
  // The conversion itself has no default: it answers nullopt for a name of 40 letters.
  EXPECT_EQ(system::locale_name_from_posix(std::string(40, 'a')), std::nullopt);
}

}  // namespace
}  // namespace corvanel::window
