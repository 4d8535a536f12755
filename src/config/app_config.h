// The application's configuration record. All of it is built into the
// executable (builtin_context.h); nothing is read from files or the command
// line. Forms of values this program leaves unset are kept deliberately
// small: they exist so that the record has the shape readers expect.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/json.h"
#include "common/url.h"
#include "config/window_config.h"

namespace corvanel {

// ---- security -------------------------------------------------------------

// One directive of a content-security policy: "script-src 'self' https:"
// is {"script-src", {"'self'", "https:"}}.
struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
  friend bool operator==(const CspDirective&, const CspDirective&) = default;
};

// A policy as an ordered list of directives.
struct ContentSecurityPolicy {
  std::vector<CspDirective> directives;
  friend bool operator==(const ContentSecurityPolicy&, const ContentSecurityPolicy&) = default;
};

// Either "keep the served files' own policy untouched" (true) or not (false),
// or the list of directive names to keep untouched.
using KeepAssetPolicy = std::variant<bool, std::vector<std::string>>;

// Which file paths the asset scheme may serve: a plain list of allowed path
// patterns, or allow and deny lists.
struct AssetScopeLists {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::optional<bool> require_literal_leading_dot;
  friend bool operator==(const AssetScopeLists&, const AssetScopeLists&) = default;
};
using AssetScope = std::variant<std::vector<std::string>, AssetScopeLists>;

struct AssetSchemeConfig {
  bool enabled = false;
  AssetScope allowed_paths = std::vector<std::string>{};
  friend bool operator==(const AssetSchemeConfig&, const AssetSchemeConfig&) = default;
};

// How pages talk to the host: directly (brownfield), or through an isolating
// frame whose files live in a folder.
struct BrownfieldPattern {
  friend bool operator==(const BrownfieldPattern&, const BrownfieldPattern&) = default;
};
struct IsolationPattern {
  std::string dir;
  friend bool operator==(const IsolationPattern&, const IsolationPattern&) = default;
};
using AppPattern = std::variant<BrownfieldPattern, IsolationPattern>;

// A capability named by identifier, or given inline.
struct InlineCapability {
  std::string identifier;
  std::vector<std::string> windows;      // window label patterns
  std::vector<std::string> permissions;  // permission identifiers
  friend bool operator==(const InlineCapability&, const InlineCapability&) = default;
};
using CapabilityRef = std::variant<std::string, InlineCapability>;

// Extra headers added to every response of the local content scheme, in order.
struct ResponseHeaders {
  std::vector<std::pair<std::string, std::string>> headers;
  friend bool operator==(const ResponseHeaders&, const ResponseHeaders&) = default;
};

struct SecurityConfig {
  std::optional<ContentSecurityPolicy> content_policy;
  std::optional<ContentSecurityPolicy> dev_content_policy;
  bool lock_prototypes = false;
  KeepAssetPolicy keep_asset_policy = false;
  AssetSchemeConfig asset_scheme;
  AppPattern pattern = BrownfieldPattern{};
  std::vector<CapabilityRef> capability_refs;
  std::optional<ResponseHeaders> response_headers;
  friend bool operator==(const SecurityConfig&, const SecurityConfig&) = default;
};

// ---- tray icon --------------------------------------------------------------

struct TrayIconConfig {
  std::optional<std::string> id;
  std::string icon_path;
  bool icon_as_template = false;
  bool menu_on_left_click = true;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
  friend bool operator==(const TrayIconConfig&, const TrayIconConfig&) = default;
};

// ---- build ------------------------------------------------------------------

// Where the front end's built files are: a folder, a development URL, or a
// list of files.
struct FrontendFolder {
  std::string path;
  friend bool operator==(const FrontendFolder&, const FrontendFolder&) = default;
};
struct FrontendFiles {
  std::vector<std::string> paths;
  friend bool operator==(const FrontendFiles&, const FrontendFiles&) = default;
};
using FrontendDist = std::variant<FrontendFolder, Url, FrontendFiles>;

struct BuildConfig {
  std::optional<Url> dev_server_url;
  std::optional<FrontendDist> frontend_dir;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::vector<std::string>> features;
  friend bool operator==(const BuildConfig&, const BuildConfig&) = default;
};

// ---- bundle -----------------------------------------------------------------

// How the installed program obtains the web-view runtime on Windows.
enum class WebviewInstallerMode {
  skip = 0,                  // assume it is present
  download_bootstrapper = 1, // fetch the small bootstrapper at install time
  embed_bootstrapper = 2,    // ship the bootstrapper inside the installer
  offline_installer = 3,     // ship the full runtime installer
};
struct WebviewInstaller {
  WebviewInstallerMode mode = WebviewInstallerMode::download_bootstrapper;
  bool silent = true;
  friend bool operator==(const WebviewInstaller&, const WebviewInstaller&) = default;
};
struct FixedWebviewRuntime {
  std::string path;  // folder of a fixed runtime version shipped with the program
  friend bool operator==(const FixedWebviewRuntime&, const FixedWebviewRuntime&) = default;
};
using WebviewInstall = std::variant<WebviewInstaller, FixedWebviewRuntime>;

struct BundleConfig {
  bool active = false;
  std::vector<std::string> icons;
  WebviewInstall webview_install = WebviewInstaller{};
  std::optional<std::string> publisher;
  std::optional<std::string> copyright;
  std::optional<std::string> category;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::vector<std::string> resources;
  friend bool operator==(const BundleConfig&, const BundleConfig&) = default;
};

// ---- the record -------------------------------------------------------------

struct AppConfig {
  // identity
  std::optional<std::string> schema_ref;
  std::optional<std::string> app_name;
  std::optional<std::string> executable_name;
  std::optional<std::string> app_version;
  std::string app_id;  // reverse-domain form

  // application section
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  std::optional<TrayIconConfig> tray_icon;
  bool global_api = false;  // carry the plugins' global API scripts in the context
  // Reserved switches, off in this program: undocumented window-system
  // features, and refusing a second running instance.
  bool private_platform_api = false;
  bool single_instance = false;

  BuildConfig build;
  BundleConfig bundle;
  std::map<std::string, json::Value> plugin_settings;

  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

}  // namespace corvanel
