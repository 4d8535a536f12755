/*
 * Assembles the application's configuration, package data, access list, assets and icon from
 * constants and build settings, without reading a configuration file here. build_builtin_context
 * fills one BuiltinContext from top to bottom and returns the first error it meets, so a caller
 * gets either a complete context or none. Addresses and the version go through the ordinary
 * parsers, which means a bad constant shows up as an error at run time.
 */
#include "builtin_context.h"

#include <string_view>
#include <utility>

#include "build_settings.h"
#include "commands/access/builtin_access_list.h"
#include "content/builtin_assets.h"
#include "default_window_icon.h"

namespace corvanel {
namespace {

constexpr std::string_view product_name = "corvanel";
// One version for the program, its resources and its setup program: the
// project's.
constexpr std::string_view product_version = build_settings::version;
constexpr std::string_view product_identifier = "com.corvanel.app";
constexpr std::string_view main_window_label = "main";
constexpr std::string_view main_window_title = "Corvanel";
constexpr std::string_view remote_app_path = "/app/index.html";
// For machines without network: the built-in welcome page instead of the
// remote application.
constexpr std::string_view welcome_page_url = "bridge://localhost/index.html";
constexpr std::string_view dev_server_url = "http://localhost:1420/";
constexpr std::string_view frontend_folder = "../dist";
constexpr std::string_view package_authors = "you";
constexpr std::string_view package_description = "Corvanel UI";

// The second argument only names the address in the error text, as in "invalid built-in main
// window URL", followed by the text itself and the parser's reason.
Result<Url> parse_builtin_url(std::string_view text, std::string_view what) {
  auto url = parse_url(text);
  if (!url) return make_error("invalid built-in " + std::string(what) + " `" + std::string(text) + "`: " +
                              url.error().message);
  return url;
}

Result<WindowConfig> main_window() {
  WindowConfig window;
  window.label = std::string(main_window_label);
  const std::string address = build_settings::start_with_welcome_page
                                  ? std::string(welcome_page_url)
                                  : "https://" + std::string(build_settings::api_host) + std::string(remote_app_path);
  auto url = parse_builtin_url(address, "main window URL");
  if (!url) return std::move(url).error();
  // The kind follows from the parsed scheme, not from the build setting. The remote address has
  // scheme https and becomes external; the welcome page has scheme bridge and becomes custom. A
  // new start address is therefore sorted without a change here.
  const bool external = url->scheme == "http" || url->scheme == "https";
  window.url = WindowUrl{external ? WindowUrl::Kind::external : WindowUrl::Kind::custom, url->href()};
  window.title = std::string(main_window_title);
  // Every other field keeps the value a window entry has when its JSON
  // omits the key; the main window asks for nothing special.
  return window;
}

}  // namespace

Result<BuiltinContext> build_builtin_context() {
  BuiltinContext context;
  AppConfig& config = context.config;

  config.app_name = std::string(product_name);
  config.app_version = std::string(product_version);
  config.app_id = std::string(product_identifier);

  auto window = main_window();
  if (!window) return std::move(window).error();
  // The main window is the only entry put into the list here.
  config.windows.push_back(std::move(window).value());

  config.security = SecurityConfig{};
  config.security.keep_asset_policy = false;
  config.security.asset_scheme = AssetSchemeConfig{false, std::vector<std::string>{}};
  config.security.pattern = BrownfieldPattern{};
  config.tray_icon.reset();
  config.global_api = false;
  config.private_platform_api = false;
  config.single_instance = false;

  // Filled in whichever start page the build selects, so a bad address here stops the context even
  // when the main window does not use it.
  auto dev_url = parse_builtin_url(dev_server_url, "development server URL");
  if (!dev_url) return std::move(dev_url).error();
  config.build.dev_server_url = std::move(dev_url).value();
  config.build.frontend_dir = FrontendFolder{std::string(frontend_folder)};

  config.bundle.icons = {"icons/logo-32.png", "icons/logo-128.png", "icons/logo-512.png", "icons/icon.icns",
                         "icons/icon.ico"};
  // Set where the build is configured, because the setup program follows it too.
  config.bundle.webview_install =
      WebviewInstaller{static_cast<WebviewInstallerMode>(build_settings::webview_install_mode),
                       build_settings::webview_install_silent};

  config.plugin_settings.clear();

  AppPackage& package = context.package;
  package.name = std::string(product_name);
  // The configuration keeps the version as plain text, while the package needs it in parts. A
  // build version that is not a semantic version ends here with an error.
  auto version = parse_semantic_version(product_version);
  if (!version) return std::move(version).error();
  package.version = std::move(version).value();
  package.authors = std::string(package_authors);
  package.description = std::string(package_description);
  package.module_name = std::string(product_name);

  // A failure to build the access list fails the whole context, so the program never gets a
  // context with a list that is only partly built.
  Result<commands::AccessList> access_list = commands::build_builtin_access_list();
  if (!access_list) return std::move(access_list).error();
  context.access_list = std::move(*access_list);
  context.assets = content::builtin_assets();

  context.app_icon.reset();
  const auto pixels = default_window_icon_pixels();
  // The pixels are copied into the image. One size serves as both width and height, so the icon
  // must be square, and a new pixel table needs its size constant changed along with it.
  context.default_window_icon =
      RgbaImage{{pixels.begin(), pixels.end()}, default_window_icon_size, default_window_icon_size};
  // Copied from the configuration, so it has to come after the security settings are filled in. A
  // later change to one does not reach the other.
  context.pattern = config.security.pattern;
  context.global_api_scripts.reset();
  return context;
}

}  // namespace corvanel
