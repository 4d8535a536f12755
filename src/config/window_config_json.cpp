/*
 * Turns one JSON window entry into a WindowConfig and refuses keys it does not know.
 * decode_window_config starts from the default record, finds each key among the accepted spellings
 * and passes the value to the decoder that the field table pairs with it. Those decoders are
 * assembled from small readers that check type and range and return a value or an error; the first
 * error ends the decoding. The spelling lists are computed from the field table at compile time,
 * so keys and aliases are edited in that table, along with the asserted count.
 */
#include "config/window_config_json.h"

#include <array>
#include <bitset>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "common/hex.h"

namespace corvanel {
namespace {

using json::Value;

// ---- error texts --------------------------------------------------------

// Long strings are cut so that an error never echoes megabytes of input.
constexpr std::size_t quoted_limit = 64;

// For a value of the wrong JSON type. The key is the spelling or path the reader was given, so
// nested errors point at the exact member.
Error invalid_type(const Value& value, std::string_view expected, std::string_view key) {
  return make_error("invalid type: " + json::describe(value, quoted_limit) + ", expected " + std::string(expected) +
                    " for `" + std::string(key) + "`");
}

// For a value of the right type whose content is not acceptable: as a color channel, 300 ends
// here, while the string "300" is an invalid type.
Error invalid_value(const Value& value, std::string_view expected, std::string_view key) {
  return make_error("invalid value: " + json::describe(value, quoted_limit) + ", expected " + std::string(expected) +
                    " for `" + std::string(key) + "`");
}

std::string backquoted_list(std::span<const std::string_view> names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += ", ";
    list += '`';
    list += names[i];
    list += '`';
  }
  return list;
}

// Takes the list already joined, because the top-level one is long and is built once by
// expected_spellings.
Error unknown_field(std::string_view key, std::string_view expected_list) {
  return make_error("unknown field `" + std::string(key) + "`, expected one of " + std::string(expected_list));
}

Error duplicate_field(std::string_view key) { return make_error("duplicate field `" + std::string(key) + "`"); }

Error missing_field(std::string_view key) { return make_error("missing field `" + std::string(key) + "`"); }

Error unknown_variant(std::string_view text, std::span<const std::string_view> variants, std::string_view key) {
  return make_error("unknown variant `" + std::string(text) + "`, expected one of " + backquoted_list(variants) +
                    " for `" + std::string(key) + "`");
}

// ---- readers of one value -----------------------------------------------

Result<bool> read_bool(const Value& value, std::string_view key) {
  if (!value.is_bool()) return invalid_type(value, "a boolean", key);
  return value.as_bool();
}

Result<std::string> read_text(const Value& value, std::string_view key) {
  if (!value.is_string()) return invalid_type(value, "a string", key);
  return value.as_string();
}

// Takes integers as well as fractions, so a width may be written 800 or 800.5.
Result<double> read_number(const Value& value, std::string_view key) {
  if (!value.is_number()) return invalid_type(value, "a number", key);
  return value.as_number().as_double();
}

// Reads an integer from 0 to `max`, inclusive. The JSON number may hold its integer as signed or
// unsigned, and each form is compared before it is converted.
Result<std::uint64_t> read_unsigned(const Value& value, std::uint64_t max, std::string_view expected,
                                    std::string_view key) {
  if (!value.is_number() || !value.as_number().is_integer()) return invalid_type(value, expected, key);
  const auto& number = value.as_number();
  if (number.kind == json::Number::Kind::signed_integer) {
    // The sign is tested before the cast, which would turn -1 into 18446744073709551615.
    if (number.signed_value < 0 || static_cast<std::uint64_t>(number.signed_value) > max) {
      return invalid_value(value, expected, key);
    }
    return static_cast<std::uint64_t>(number.signed_value);
  }
  if (number.unsigned_value > max) return invalid_value(value, expected, key);
  return number.unsigned_value;
}

Result<std::uint32_t> read_u32(const Value& value, std::string_view key) {
  auto number = read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "an unsigned 32-bit integer", key);
  if (!number) return std::move(number).error();
  // The cast loses nothing, since read_unsigned has already refused anything above the 32-bit
  // maximum.
  return static_cast<std::uint32_t>(*number);
}

Result<std::uint8_t> read_byte(const Value& value, std::string_view key) {
  auto number = read_unsigned(value, 255, "an integer from 0 to 255", key);
  if (!number) return std::move(number).error();
  return static_cast<std::uint8_t>(*number);
}

// Wraps a reader so that null yields an empty optional and anything else goes through the reader,
// errors included. The result type follows from the reader: read_text gives an optional string. An
// absent key does not come through here; its field simply keeps its default.
template <auto Read>
auto read_optional(const Value& value, std::string_view key)
    -> Result<std::optional<typename std::remove_cvref_t<decltype(Read(value, key).value())>>> {
  using Inner = std::remove_cvref_t<decltype(Read(value, key).value())>;
  if (value.is_null()) return std::optional<Inner>();
  auto inner = Read(value, key);
  if (!inner) return std::move(inner).error();
  return std::optional<Inner>(std::move(inner).value());
}

// Decodes the members of a small record: each known key once, others refused.
// `assign(index, value, path)` stores member `index` of `names`.
template <std::size_t N, typename Assign>
Result<void> read_record(const Value& value, const std::array<std::string_view, N>& names,
                         std::string_view expected, std::string_view key, std::bitset<N>& seen, Assign assign) {
  // The type error uses the caller's `expected` text, so a caller that accepts several forms can
  // name them all.
  if (!value.is_object()) return invalid_type(value, expected, key);
  for (const auto& [name, member] : value.as_object()) {
    std::size_t index = 0;
    while (index < N && names[index] != name) ++index;
    if (index == N) return unknown_field(name, backquoted_list(names));
    // `seen` belongs to the caller, which passes it to `require` afterwards to find out which
    // members were missing.
    if (seen.test(index)) return duplicate_field(name);
    seen.set(index);
    // Paths grow with nesting, for example windowEffects.color.red, and end up in the error texts
    // of the inner readers.
    const std::string path = std::string(key) + "." + name;
    if (auto stored = assign(index, member, path); !stored) return std::move(stored).error();
  }
  return {};
}

// Checks just the first `count` names, so a record's name array must list its required members
// before the optional ones. The first missing member in that order is the one reported.
template <std::size_t N>
Result<void> require(const std::bitset<N>& seen, const std::array<std::string_view, N>& names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!seen.test(i)) return missing_field(names[i]);
  }
  return {};
}

// ---- the value forms ----------------------------------------------------

Result<WindowUrl> read_window_url(const Value& value, std::string_view key) {
  // A string cannot fail beyond this point: text that is no URL becomes an app path.
  if (!value.is_string()) return invalid_type(value, "a URL or a path", key);
  return window_url_from_text(value.as_string());
}

Result<Url> read_url(const Value& value, std::string_view key) {
  if (!value.is_string()) return invalid_type(value, "a URL", key);
  auto url = parse_url(value.as_string());
  // The parser's own reason goes in the parentheses, next to the quoted value.
  if (!url) return invalid_value(value, "a URL (" + url.error().message + ")", key);
  return url;
}

constexpr std::string_view color_expected =
    "a color: a hex string, an array of 3 or 4 numbers, or an object with red, green, blue and alpha";

// Accepts three forms that all produce the same Color. The array and object forms take alpha last
// and may omit it; the string form follows parse_hex_color.
Result<Color> read_color(const Value& value, std::string_view key) {
  // Errors from the hex parser are returned as they are, without the key.
  if (value.is_string()) return parse_hex_color(value.as_string());
  if (value.is_array()) {
    const auto& items = value.as_array();
    // The length is settled before the loop, which writes into a fixed array of four channels.
    if (items.size() != 3 && items.size() != 4) {
      return make_error("invalid length " + std::to_string(items.size()) + ", expected an array of 3 or 4 numbers for `" +
                        std::string(key) + "`");
    }
    // The last entry is the alpha used when three numbers are given: [255, 0, 0] becomes opaque
    // red.
    std::uint8_t channels[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The position is added to the key, so a bad second number is reported as, say,
      // backgroundColor[1].
      auto byte = read_byte(items[i], std::string(key) + "[" + std::to_string(i) + "]");
      if (!byte) return std::move(byte).error();
      channels[i] = *byte;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
  }
  if (value.is_object()) {
    static constexpr std::array<std::string_view, 4> names = {"red", "green", "blue", "alpha"};
    Color color;
    // Same order as `names`, because read_record reports a member by its index there. Reordering
    // one without the other would swap channels.
    std::uint8_t* const channels[4] = {&color.red, &color.green, &color.blue, &color.alpha};
    std::bitset<4> seen;
    auto read = read_record(value, names, color_expected, key, seen,
                            [&](std::size_t index, const Value& member, const std::string& path) -> Result<void> {
                              auto byte = read_byte(member, path);
                              if (!byte) return std::move(byte).error();
                              *channels[index] = *byte;
                              return {};
                            });
    if (!read) return std::move(read).error();
    // Red, green and blue are required; alpha, the fourth name, may be missing and then keeps the
    // default 255 of Color.
    if (auto complete = require(seen, names, 3); !complete) return std::move(complete).error();
    return color;
  }
  return invalid_type(value, color_expected, key);
}

Result<PreventOverflow> read_prevent_overflow(const Value& value, std::string_view key) {
  constexpr std::string_view expected = "a boolean or an object with width and height";
  // Booleans are taken first. Everything else goes to read_record, whose object check produces the
  // type error that names both forms.
  if (value.is_bool()) return PreventOverflow(value.as_bool());
  static constexpr std::array<std::string_view, 2> names = {"width", "height"};
  Margin margin;
  std::bitset<2> seen;
  auto read = read_record(value, names, expected, key, seen,
                          [&](std::size_t index, const Value& member, const std::string& path) -> Result<void> {
                            auto number = read_u32(member, path);
                            if (!number) return std::move(number).error();
                            (index == 0 ? margin.width : margin.height) = *number;
                            return {};
                          });
  if (!read) return std::move(read).error();
  // A margin with one side is refused: {"width": 10} fails with a missing `height`.
  if (auto complete = require(seen, names, 2); !complete) return std::move(complete).error();
  return PreventOverflow(margin);
}

// Both coordinates are required and may be fractional or negative; the (0, 0) of LogicalPosition
// does not fill in for a missing one.
Result<LogicalPosition> read_position(const Value& value, std::string_view key) {
  static constexpr std::array<std::string_view, 2> names = {"x", "y"};
  LogicalPosition position;
  std::bitset<2> seen;
  auto read = read_record(value, names, "an object with x and y", key, seen,
                          [&](std::size_t index, const Value& member, const std::string& path) -> Result<void> {
                            auto number = read_number(member, path);
                            if (!number) return std::move(number).error();
                            (index == 0 ? position.x : position.y) = *number;
                            return {};
                          });
  if (!read) return std::move(read).error();
  if (auto complete = require(seen, names, 2); !complete) return std::move(complete).error();
  return position;
}

Result<WindowEffects> read_window_effects(const Value& value, std::string_view key) {
  static constexpr std::array<std::string_view, 4> names = {"effects", "state", "radius", "color"};
  WindowEffects effects;
  std::bitset<4> seen;
  auto read = read_record(
      value, names, "an object with effects, state, radius and color", key, seen,
      [&](std::size_t index, const Value& member, const std::string& path) -> Result<void> {
        // The case numbers are positions in `names`, so the two must be changed together.
        switch (index) {
          case 0: {
            if (!member.is_array()) return invalid_type(member, "an array of strings", path);
            const auto& items = member.as_array();
            for (std::size_t i = 0; i < items.size(); ++i) {
              // A non-string element fails the whole record and is named by its position, as in
              // windowEffects.effects[1].
              auto effect = read_text(items[i], path + "[" + std::to_string(i) + "]");
              if (!effect) return std::move(effect).error();
              effects.effects.push_back(std::move(effect).value());
            }
            return {};
          }
          case 1: {
            // Null counts as given but unset: the member stays empty, yet its seen bit is set, so
            // a second `state` would still be a duplicate.
            auto state = read_optional<read_text>(member, path);
            if (!state) return std::move(state).error();
            effects.state = std::move(state).value();
            return {};
          }
          case 2: {
            auto radius = read_optional<read_number>(member, path);
            if (!radius) return std::move(radius).error();
            effects.radius = *radius;
            return {};
          }
          // This is index 3, the color; read_record passes no index beyond the four names.
          default: {
            auto color = read_optional<read_color>(member, path);
            if (!color) return std::move(color).error();
            effects.color = *color;
            return {};
          }
        }
      });
  if (!read) return std::move(read).error();
  // Just `effects` is required. An empty array satisfies this, since the check is for presence and
  // not for content.
  if (auto complete = require(seen, names, 1); !complete) return std::move(complete).error();
  return effects;
}

// Maps a string to an enum value through a table of spellings. The comparison is exact and
// case-sensitive, so "Dark" is not "dark".
template <typename Enum, std::size_t N>
Result<Enum> read_variant(const Value& value, std::string_view key,
                          const std::array<std::pair<std::string_view, Enum>, N>& variants) {
  // Gathered before any check because both errors below list the accepted spellings, in table
  // order.
  std::array<std::string_view, N> spellings{};
  for (std::size_t i = 0; i < N; ++i) spellings[i] = variants[i].first;
  if (!value.is_string()) return invalid_type(value, "one of " + backquoted_list(spellings), key);
  for (const auto& [spelling, variant] : variants) {
    if (value.as_string() == spelling) return variant;
  }
  return unknown_variant(value.as_string(), spellings, key);
}

Result<Theme> read_theme(const Value& value, std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, Theme>, 2> variants = {{
      {"light", Theme::light},
      {"dark", Theme::dark},
  }};
  // The number of variants is deduced from the table, so a new theme needs just another entry and
  // a larger array size.
  return read_variant(value, key, variants);
}

Result<TitleBarStyle> read_title_bar_style(const Value& value, std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, TitleBarStyle>, 3> variants = {{
      {"visible", TitleBarStyle::visible},
      {"transparent", TitleBarStyle::transparent},
      {"overlay", TitleBarStyle::overlay},
  }};
  // Null is refused here as a non-string, because the field table uses this reader without
  // read_optional.
  return read_variant(value, key, variants);
}

Result<BackgroundThrottling> read_background_throttling(const Value& value, std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, BackgroundThrottling>, 3> variants = {{
      {"disabled", BackgroundThrottling::disabled},
      {"suspend", BackgroundThrottling::suspend},
      {"throttle", BackgroundThrottling::throttle},
  }};
  return read_variant(value, key, variants);
}

// ---- the field table ----------------------------------------------------

using FieldDecoder = Result<void> (*)(WindowConfig&, const Value&, std::string_view key);

// Binds one member and one reader into a plain function. Fields of different types thereby share
// the FieldDecoder signature and fit in one table, while a reader whose result cannot be assigned
// to its member fails to compile.
template <auto Member, auto Read>
Result<void> assign(WindowConfig& config, const Value& value, std::string_view key) {
  auto decoded = Read(value, key);
  // Returning before the assignment leaves the field as it was.
  if (!decoded) return std::move(decoded).error();
  config.*Member = std::move(decoded).value();
  return {};
}

// One row per configuration field. The position of a row is the field's identity: Spelling refers
// to it and the duplicate check sets the bit with that number.
struct Field {
  std::string_view key;          // the JSON key, reported in duplicate errors
  std::string_view kebab_alias;  // empty when the field has none
  std::string_view extra_alias;  // a third spelling, listed after the key
  FieldDecoder decode;
};

// Named constants for the two wrapped readers used most in the table; being constant expressions,
// they can serve as template arguments.
constexpr auto opt_text = read_optional<read_text>;
constexpr auto opt_number = read_optional<read_number>;

// In the declared order of WindowConfig.
constexpr std::array<Field, 53> fields = {{
    {"label", "", "", assign<&WindowConfig::label, read_text>},
    {"create", "", "", assign<&WindowConfig::create, read_bool>},
    {"url", "", "", assign<&WindowConfig::url, read_window_url>},
    {"userAgent", "user-agent", "", assign<&WindowConfig::user_agent, opt_text>},
    {"dragDropEnabled", "drag-drop-enabled", "", assign<&WindowConfig::drag_drop_enabled, read_bool>},
    {"center", "", "", assign<&WindowConfig::center, read_bool>},
    {"x", "", "", assign<&WindowConfig::x, opt_number>},
    {"y", "", "", assign<&WindowConfig::y, opt_number>},
    {"width", "", "", assign<&WindowConfig::width, read_number>},
    {"height", "", "", assign<&WindowConfig::height, read_number>},
    {"minWidth", "min-width", "", assign<&WindowConfig::min_width, opt_number>},
    {"minHeight", "min-height", "", assign<&WindowConfig::min_height, opt_number>},
    {"maxWidth", "max-width", "", assign<&WindowConfig::max_width, opt_number>},
    {"maxHeight", "max-height", "", assign<&WindowConfig::max_height, opt_number>},
    {"preventOverflow", "prevent-overflow", "",
     assign<&WindowConfig::prevent_overflow, read_optional<read_prevent_overflow>>},
    {"resizable", "", "", assign<&WindowConfig::resizable, read_bool>},
    {"maximizable", "", "", assign<&WindowConfig::maximizable, read_bool>},
    {"minimizable", "", "", assign<&WindowConfig::minimizable, read_bool>},
    {"closable", "", "", assign<&WindowConfig::closable, read_bool>},
    {"title", "", "", assign<&WindowConfig::title, read_text>},
    {"fullscreen", "", "", assign<&WindowConfig::fullscreen, read_bool>},
    {"focus", "", "", assign<&WindowConfig::focus, read_bool>},
    {"transparent", "", "", assign<&WindowConfig::transparent, read_bool>},
    {"maximized", "", "", assign<&WindowConfig::maximized, read_bool>},
    {"visible", "", "", assign<&WindowConfig::visible, read_bool>},
    {"decorations", "", "", assign<&WindowConfig::decorations, read_bool>},
    {"alwaysOnBottom", "always-on-bottom", "", assign<&WindowConfig::always_on_bottom, read_bool>},
    {"alwaysOnTop", "always-on-top", "", assign<&WindowConfig::always_on_top, read_bool>},
    {"visibleOnAllWorkspaces", "visible-on-all-workspaces", "",
     assign<&WindowConfig::visible_on_all_workspaces, read_bool>},
    {"contentProtected", "content-protected", "", assign<&WindowConfig::content_protected, read_bool>},
    {"skipTaskbar", "skip-taskbar", "", assign<&WindowConfig::skip_taskbar, read_bool>},
    {"windowClassname", "", "", assign<&WindowConfig::window_classname, opt_text>},
    {"theme", "", "", assign<&WindowConfig::theme, read_optional<read_theme>>},
    {"titleBarStyle", "title-bar-style", "", assign<&WindowConfig::title_bar_style, read_title_bar_style>},
    {"trafficLightPosition", "traffic-light-position", "",
     assign<&WindowConfig::traffic_light_position, read_optional<read_position>>},
    {"hiddenTitle", "hidden-title", "", assign<&WindowConfig::hidden_title, read_bool>},
    {"acceptFirstMouse", "accept-first-mouse", "", assign<&WindowConfig::accept_first_mouse, read_bool>},
    {"tabbingIdentifier", "tabbing-identifier", "", assign<&WindowConfig::tabbing_identifier, opt_text>},
    {"additionalBrowserArgs", "additional-browser-args", "",
     assign<&WindowConfig::additional_browser_args, opt_text>},
    {"shadow", "", "", assign<&WindowConfig::shadow, read_bool>},
    {"windowEffects", "window-effects", "",
     assign<&WindowConfig::window_effects, read_optional<read_window_effects>>},
    {"incognito", "", "", assign<&WindowConfig::incognito, read_bool>},
    {"parent", "", "", assign<&WindowConfig::parent, opt_text>},
    {"proxyUrl", "proxy-url", "", assign<&WindowConfig::proxy_url, read_optional<read_url>>},
    {"zoomHotkeysEnabled", "zoom-hotkeys-enabled", "", assign<&WindowConfig::zoom_hotkeys_enabled, read_bool>},
    {"browserExtensionsEnabled", "browser-extensions-enabled", "",
     assign<&WindowConfig::browser_extensions_enabled, read_bool>},
    {"useHttpsScheme", "use-https-scheme", "", assign<&WindowConfig::use_https_scheme, read_bool>},
    {"devtools", "", "", assign<&WindowConfig::devtools, read_optional<read_bool>>},
    {"backgroundColor", "background-color", "", assign<&WindowConfig::background_color, read_optional<read_color>>},
    {"backgroundThrottling", "background-throttling", "",
     assign<&WindowConfig::background_throttling, read_optional<read_background_throttling>>},
    {"javascriptDisabled", "javascript-disabled", "", assign<&WindowConfig::javascript_disabled, read_bool>},
    {"allowLinkPreview", "allow-link-preview", "", assign<&WindowConfig::allow_link_preview, read_bool>},
    {"disableInputAccessoryView", "disable-input-accessory-view", "disable_input_accessory_view",
     assign<&WindowConfig::disable_input_accessory_view, read_bool>},
}};

// Each row counts one for its key and one for each non-empty alias, the booleans adding 0 or 1:
// label gives 1, userAgent 2, disableInputAccessoryView 3.
constexpr std::size_t spelling_count = [] {
  std::size_t count = 0;
  for (const auto& field : fields) count += 1 + !field.kebab_alias.empty() + !field.extra_alias.empty();
  return count;
}();
// 53 keys, 28 kebab-case aliases and 1 extra alias. Adding a field or an alias stops the build
// here until the number is updated.
static_assert(spelling_count == 82);

// Pairs one accepted spelling with the index of its row in `fields`, so all the spellings of a
// field lead to the same row.
struct Spelling {
  std::string_view text;
  std::size_t field;
};

// Flattens the table into one entry per spelling, in table order: kebab alias, key, extra alias.
// The unknown-field error lists the names in this same order.
constexpr std::array<Spelling, spelling_count> spellings = [] {
  std::array<Spelling, spelling_count> list{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Empty aliases have to be skipped, or an empty JSON key would match one; the same tests sized
    // the array, so `at` ends exactly at spelling_count.
    if (!fields[i].kebab_alias.empty()) list[at++] = {fields[i].kebab_alias, i};
    list[at++] = {fields[i].key, i};
    if (!fields[i].extra_alias.empty()) list[at++] = {fields[i].extra_alias, i};
  }
  return list;
}();

// The texts alone, side by side in memory, because a span of string views cannot be laid over the
// Spelling records.
constexpr std::array<std::string_view, spelling_count> spelling_texts = [] {
  std::array<std::string_view, spelling_count> list{};
  for (std::size_t i = 0; i < spelling_count; ++i) list[i] = spellings[i].text;
  return list;
}();

// The joined list is built at the first unknown key and then kept, so decoding valid input does
// not pay for it.
const std::string& expected_spellings() {
  static const std::string list = backquoted_list(spelling_texts);
  return list;
}

}  // namespace

// The span refers to a constant with static storage, so it stays valid for the life of the
// program.
std::span<const std::string_view> window_config_key_spellings() { return spelling_texts; }

// Classifies by trying the URL parser first. This has no failure result: text the parser refuses
// is kept unchanged as an app path, so a mistyped URL can end up as a path.
WindowUrl window_url_from_text(std::string_view text) {
  if (auto url = parse_url(text)) {
    const bool external = url->scheme == "http" || url->scheme == "https";
    // Keeps the parsed URL's own text, which may be spelled differently from the input.
    return WindowUrl{external ? WindowUrl::Kind::external : WindowUrl::Kind::custom, url->href()};
  }
  return WindowUrl::app(std::string(text));
}

// Expands the accepted lengths 3, 6 and 8 to eight digits, then reads four bytes in the order red,
// green, blue, alpha. Upper and lower case may be mixed only as far as the hex helpers accept
// them.
Result<Color> parse_hex_color(std::string_view text) {
  // The '#' is optional and at most one is removed: "##fff" leaves four characters and fails on
  // its length.
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  std::string digits;
  switch (text.size()) {
    case 3:
      // Each digit is doubled, so "f80" becomes "ff8800" and then gets an opaque alpha, giving
      // "ff8800ff".
      for (char c : text) digits.append(2, c);
      digits += "ff";
      break;
    case 6: digits = std::string(text) + "FF"; break;
    case 8: digits = std::string(text); break;
    default: return make_error(std::string(hex_color_length_error));
  }
  std::uint8_t channels[4] = {};
  for (std::size_t i = 0; i < 4; ++i) {
    const char high = digits[2 * i];
    // Every case that reaches the loop has left exactly eight characters in `digits`, so the
    // highest index read, 7, is in range.
    const char low = digits[2 * i + 1];
    if (!hex::is_digit(high) || !hex::is_digit(low)) {
      // Quotes the expanded pair: for "#fg0" the message shows `gg`, not the single character that
      // was typed.
      return make_error("Invalid hex color: `" + std::string(digits, 2 * i, 2) + "` is not a hexadecimal byte");
    }
    // The shift binds tighter than the '|', so "8f" gives 8 * 16 + 15 = 143.
    channels[i] = static_cast<std::uint8_t>(hex::digit_value(high) << 4 | hex::digit_value(low));
  }
  return Color{channels[0], channels[1], channels[2], channels[3]};
}

// No key is required: an empty object yields the default record. On an error the partly filled
// record is dropped and the caller gets just the error.
Result<WindowConfig> decode_window_config(const Value& value) {
  if (!value.is_object()) {
    return make_error("invalid type: " + json::describe(value, quoted_limit) +
                      ", expected a window configuration object");
  }
  WindowConfig config;
  // One bit per field, not per spelling.
  std::bitset<fields.size()> seen;
  for (const auto& [key, member] : value.as_object()) {
    const Spelling* spelling = nullptr;
    // The match is exact, so "UserAgent" is unknown although "userAgent" and "user-agent" are
    // accepted.
    for (const auto& candidate : spellings) {
      if (candidate.text == key) {
        spelling = &candidate;
        break;
      }
    }
    if (!spelling) return unknown_field(key, expected_spellings());
    const Field& field = fields[spelling->field];
    // Aliases share their field's bit, so "userAgent" followed by "user-agent" is a duplicate. The
    // error names the main key, whichever spelling came second.
    if (seen.test(spelling->field)) return duplicate_field(field.key);
    seen.set(spelling->field);
    // Passes the key as the input spelled it, so value errors show the name the user wrote.
    if (auto decoded = field.decode(config, member, key); !decoded) return std::move(decoded).error();
  }
  return config;
}

// Parses the text and then decodes the value; a syntax error is returned as the JSON parser worded
// it, before any field is looked at.
Result<WindowConfig> decode_window_config_json(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::move(value).error();
  return decode_window_config(*value);
}

}  // namespace corvanel
