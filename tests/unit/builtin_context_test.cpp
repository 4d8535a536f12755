/*
 * Pins down the configuration compiled into the program, so that an accidental change to a
 * built-in value fails a test. The tests read one shared context, built on first use by
 * build_builtin_context. They compare its identity, main window, security, build and bundle
 * sections and its default icon with literal values. The main window's address is the exception,
 * as it depends on the build settings.
 */
#include "builtin_context.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "build_settings.h"
#include "config/window_config_json.h"

namespace corvanel {
namespace {

const BuiltinContext& context() {
  // The lambda runs once, on the first call, and later calls return the same object. It is const,
  // so no test can change what another one sees. A build error is reported with its message.
  static const BuiltinContext built = [] {
    auto result = build_builtin_context();
    EXPECT_TRUE(result.ok()) << result.error().message;
    return std::move(result).value();
  }();
  return built;
}

TEST(BuiltinContext, IdentityAndPackage) {
  const AppConfig& config = context().config;
  EXPECT_EQ(config.app_name, "corvanel");
  EXPECT_EQ(config.app_version, "0.1.0");
  EXPECT_EQ(config.app_id, "com.corvanel.app");
  // The two optional fields are joined with ||, so a value in either one fails the check.
  EXPECT_FALSE(config.schema_ref || config.executable_name);

  const AppPackage& package = context().package;
  EXPECT_EQ(package.name, "corvanel");
  // The version text 0.1.0 is expected in parsed form, as three numbers and two empty strings. It
  // has to change together with app_version above.
  EXPECT_EQ(package.version, (SemanticVersion{0, 1, 0, "", ""}));
  EXPECT_EQ(package.authors, "you");
  // Only the length of the description is pinned, so another text of eleven bytes would pass.
  EXPECT_EQ(package.description.size(), 11u);
  EXPECT_EQ(package.module_name, "corvanel");
}

TEST(BuiltinContext, MainWindowIsTheEmptyEntryWithItsOwnAddressAndTitle) {
  const auto& windows = context().config.windows;
  ASSERT_EQ(windows.size(), 1u);
  const WindowConfig& main = windows.front();

  // The setting picks both the kind of address and its value: the welcome page uses the custom
  // bridge scheme, while the other case loads an external https page from the configured host.
  if (build_settings::start_with_welcome_page) {
    EXPECT_EQ(main.url, (WindowUrl{WindowUrl::Kind::custom, "bridge://localhost/index.html"}));
  } else {
    EXPECT_EQ(main.url, (WindowUrl{WindowUrl::Kind::external,
                                   "https://" + std::string(build_settings::api_host) + "/app/index.html"}));
  }
  EXPECT_EQ(main.title, "Corvanel");

  auto defaults = decode_window_config_json("{}");
  ASSERT_TRUE(defaults.ok());
  // The expected window starts from the decoder's own defaults for an empty object and takes over
  // just the address and title. Comparing whole structs then catches any other compared field that
  // differs from its default, without listing the fields here.
  WindowConfig expected = *defaults;
  expected.url = main.url;
  expected.title = main.title;
  EXPECT_EQ(main, expected);
}

TEST(BuiltinContext, SectionsCarryTheirBuiltInValues) {
  const AppConfig& config = context().config;
  const SecurityConfig& security = config.security;
  EXPECT_FALSE(security.content_policy || security.dev_content_policy || security.response_headers);
  EXPECT_FALSE(security.lock_prototypes);
  EXPECT_EQ(security.keep_asset_policy, KeepAssetPolicy(false));
  // The asset scheme is switched off and its list is present but empty.
  EXPECT_EQ(security.asset_scheme, (AssetSchemeConfig{false, std::vector<std::string>{}}));
  EXPECT_TRUE(std::holds_alternative<BrownfieldPattern>(security.pattern));
  EXPECT_TRUE(security.capability_refs.empty());
  EXPECT_FALSE(config.tray_icon);
  EXPECT_FALSE(config.global_api || config.private_platform_api || config.single_instance);

  ASSERT_TRUE(config.build.dev_server_url);
  // Parsing adds the root path, so the address reads back with a trailing slash.
  EXPECT_EQ(config.build.dev_server_url->href(), "http://localhost:1420/");
  EXPECT_EQ(config.build.frontend_dir, FrontendDist(FrontendFolder{"../dist"}));

  EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/logo-32.png", "icons/logo-128.png",
                                                           "icons/logo-512.png", "icons/icon.icns",
                                                           "icons/icon.ico"}));
  // The pointer refers into the shared context's variant and is null when the variant holds
  // another alternative, so it is checked before the two reads below.
  const auto* installer = std::get_if<WebviewInstaller>(&config.bundle.webview_install);
  ASSERT_NE(installer, nullptr) << "a fixed runtime folder is not what this program ships";
  EXPECT_EQ(static_cast<int>(installer->mode), 1);
  EXPECT_TRUE(installer->silent);

  EXPECT_TRUE(config.plugin_settings.empty());
  EXPECT_FALSE(context().app_icon);
  // The pattern is held both in the security section and on the context itself, and the two must
  // agree.
  EXPECT_TRUE(std::holds_alternative<BrownfieldPattern>(context().pattern));
  EXPECT_FALSE(context().global_api_scripts);
}

TEST(BuiltinContext, DefaultWindowIconIsOpaqueSixteenBySixteenArtwork) {
  ASSERT_TRUE(context().default_window_icon);
  const RgbaImage& icon = *context().default_window_icon;
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  // Sixteen by sixteen pixels at four bytes each make 1024 bytes. The loop relies on this check,
  // because it reads up to i + 3 without testing the bounds again.
  ASSERT_EQ(icon.rgba.size(), 1024u);
  std::set<std::tuple<int, int, int>> colours;
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    // The fourth byte of a pixel is its alpha, and 255 means fully opaque. Dividing i by 4 names
    // the failing pixel, so byte offset 20 is reported as pixel 5.
    EXPECT_EQ(icon.rgba[i + 3], 255) << "pixel " << i / 4;
    colours.emplace(icon.rgba[i], icon.rgba[i + 1], icon.rgba[i + 2]);
  }
  // A drawing, not a blank or single-colour square.
  EXPECT_GT(colours.size(), 8u);
}

}  // namespace
}  // namespace corvanel
