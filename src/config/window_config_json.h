// Decoding a window entry (WindowConfig) from JSON, as the window-creating
// commands receive it. Keys are camelCase with kebab-case aliases; absent
// keys take the defaults of WindowConfig; the first error ends decoding.
//
// Value forms where the choice is ours:
//   theme                  "light" | "dark"
//   titleBarStyle          "visible" | "transparent" | "overlay"
//   backgroundThrottling   "disabled" | "suspend" | "throttle"
//   trafficLightPosition   {"x": number, "y": number}
//   preventOverflow        true | false | {"width": u32, "height": u32}
//   windowEffects          {"effects": [text...], "state"?: text,
//                           "radius"?: number, "color"?: colour}
//   backgroundColor        "#rgb" | "#rrggbb" | "#rrggbbaa" (the '#' may be
//                          left out) | [r, g, b] | [r, g, b, a] |
//                          {"red", "green", "blue", "alpha"?} with bytes 0-255;
//                          alpha defaults to 255
//   url                    text: an http(s) URL is external, another absolute
//                          URL a custom-scheme address, anything else a path
//                          inside the application's own content
//   proxyUrl               text that parses as an absolute URL
// null stands for "unset" in every optional field.
#pragma once

#include <span>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "config/window_config.h"

namespace corvanel {

// The exact error texts of this decoder, for callers and tests.
inline constexpr std::string_view hex_color_length_error =
    "Invalid hex color length, must be either 3, 6 or 8, for example: #fff, #ffffff, or #ffffffff";

Result<WindowConfig> decode_window_config(const json::Value& value);

// Parses text as JSON first; a JSON syntax error is returned as it is.
Result<WindowConfig> decode_window_config_json(std::string_view text);

// The 82 accepted key spellings, in the order error texts list them.
std::span<const std::string_view> window_config_key_spellings();

// How a window address text is understood (see above). Never fails.
WindowUrl window_url_from_text(std::string_view text);

// The hex text form of a colour.
Result<Color> parse_hex_color(std::string_view text);

}  // namespace corvanel
