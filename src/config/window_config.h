// One window entry of the configuration, in its declared field order.
// Numbers are logical pixels. Decoding from JSON: window_config_json.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/url.h"

namespace corvanel {

// Where a window's first page comes from.
struct WindowUrl {
  // window_url_from_text chooses external for http and https, custom for every other scheme, and
  // app_path for text that does not parse as a URL.
  enum class Kind { external, app_path, custom };
  Kind kind = Kind::app_path;
  std::string value;  // the URL text (external, custom) or the relative path

  // Stores the path as given, without trying to read it as a URL.
  static WindowUrl app(std::string path) { return {Kind::app_path, std::move(path)}; }
  friend bool operator==(const WindowUrl&, const WindowUrl&) = default;
};

struct Color {
  // Opaque by default: a JSON color object without alpha keeps this 255.
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

// In JSON both members must be given; the zeros do not stand in for a missing one.
struct Margin {
  std::uint32_t width = 0, height = 0;
  friend bool operator==(const Margin&, const Margin&) = default;
};
// Either "keep inside the work area" (true/false) or a margin to keep free.
using PreventOverflow = std::variant<bool, Margin>;

struct LogicalPosition {
  double x = 0, y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

enum class Theme { light, dark };
enum class TitleBarStyle { visible = 0, transparent = 1, overlay = 2 };
enum class BackgroundThrottling { disabled, suspend, throttle };

// In JSON only `effects` must be present, though it may be an empty list; the other members stay
// unset when absent or null.
struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
  friend bool operator==(const WindowEffects&, const WindowEffects&) = default;
};

// The initial values double as the decoding defaults: decoding starts from a default-constructed
// record and overwrites the fields whose keys appear. A new field also needs an entry in the field
// table of window_config_json.cpp, or its key is refused as unknown.
struct WindowConfig {
  std::string label = "main";
  bool create = true;
  WindowUrl url = WindowUrl::app("index.html");
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  // Each coordinate is optional on its own, so one may be set without the other.
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  // Unset is a state of its own, distinct from a stored `false`.
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "Bridge App";
  bool fullscreen = false;
  bool focus = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<Url> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  // Optional, so that "not stated" can be told apart from an explicit false.
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;

  friend bool operator==(const WindowConfig&, const WindowConfig&) = default;
};

}  // namespace corvanel
