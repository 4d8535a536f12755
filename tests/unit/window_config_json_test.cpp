/*
 * Pins how a JSON text becomes a WindowConfig: the defaults, the accepted key spellings, the forms
 * each value may take and the exact wording of errors. The tests reach the decoder through two
 * helpers, one that expects success and hands back the configuration, and one that expects failure
 * and hands back the message. Decoding stops at the first error in input order, so the order of
 * keys within a test input matters. Many results are compared as whole structures or whole
 * messages, so a new field or a changed phrase shows up in several tables at once.
 */
#include "config/window_config_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace corvanel {
namespace {

// Uses EXPECT because GoogleTest's ASSERT macros return without a value and cannot stand in a
// function that returns one. After a failure the caller gets a default WindowConfig, so its own
// checks still run. The message is read only when there is an error.
WindowConfig decode_ok(const std::string& text) {
  auto decoded = decode_window_config_json(text);
  EXPECT_TRUE(decoded.ok()) << text << ": " << (decoded.ok() ? "" : decoded.error().message);
  return decoded.ok() ? *decoded : WindowConfig{};
}

// An unexpected success is reported here and gives an empty string, so a caller comparing with a
// real message fails as well, with its own context.
std::string decode_error(const std::string& text) {
  auto decoded = decode_window_config_json(text);
  EXPECT_FALSE(decoded.ok()) << text;
  return decoded.ok() ? std::string() : decoded.error().message;
}

TEST(WindowConfigJson, EmptyObjectTakesTheWhenMissingDefaults) {
  const WindowConfig w = decode_ok("{}");
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  // The extra parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the comma inside the braces.
  EXPECT_EQ(w.url, (WindowUrl{WindowUrl::Kind::app_path, "index.html"}));
  EXPECT_FALSE(w.user_agent);
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_FALSE(w.center);
  EXPECT_FALSE(w.x || w.y || w.min_width || w.min_height || w.max_width || w.max_height);
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  EXPECT_FALSE(w.prevent_overflow);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_EQ(w.title, "Bridge App");
  EXPECT_FALSE(w.fullscreen);
  EXPECT_TRUE(w.focus);
  EXPECT_FALSE(w.transparent || w.maximized);
  EXPECT_TRUE(w.visible && w.decorations);
  EXPECT_FALSE(w.always_on_bottom || w.always_on_top || w.visible_on_all_workspaces || w.content_protected ||
               w.skip_taskbar);
  EXPECT_FALSE(w.window_classname || w.theme || w.traffic_light_position);
  EXPECT_EQ(w.title_bar_style, TitleBarStyle::visible);
  // Pins the number behind the enumerator too, so reordering TitleBarStyle fails here even though
  // the named comparison above would still hold.
  EXPECT_EQ(static_cast<int>(w.title_bar_style), 0);
  EXPECT_FALSE(w.hidden_title || w.accept_first_mouse);
  EXPECT_FALSE(w.tabbing_identifier || w.additional_browser_args);
  EXPECT_TRUE(w.shadow);
  EXPECT_FALSE(w.window_effects);
  EXPECT_FALSE(w.incognito);
  EXPECT_FALSE(w.parent || w.proxy_url);
  EXPECT_FALSE(w.zoom_hotkeys_enabled || w.browser_extensions_enabled || w.use_https_scheme);
  // An absent devtools key leaves the field without a value. That differs from an explicit false,
  // which the spelling table below stores and expects to find.
  EXPECT_FALSE(w.devtools || w.background_color || w.background_throttling);
  EXPECT_FALSE(w.javascript_disabled);
  EXPECT_TRUE(w.allow_link_preview);
  EXPECT_FALSE(w.disable_input_accessory_view);
}

// Every accepted spelling, with a value that differs from the default, must
// land in its own field and nowhere else.
TEST(WindowConfigJson, EverySpellingSetsItsField) {
  using Set = std::function<void(WindowConfig&)>;
  // The value is raw JSON text, so strings carry their own quotes. The function applies the same
  // change to a default WindowConfig, which makes one row serve all spellings of a key.
  struct Case {
    std::vector<std::string> spellings;
    std::string value;
    Set expected;
  };
  // When adding a field, add its row here with a value other than its default; with the default
  // value, a key that is accepted but ignored would still pass. Most keys with several words have
  // a hyphenated and a camelCase form, but windowClassname has one form and the input accessory
  // key has three.
  const Case cases[] = {
      {{"label"}, R"("second")", [](WindowConfig& w) { w.label = "second"; }},
      {{"create"}, "false", [](WindowConfig& w) { w.create = false; }},
      {{"url"}, R"("sub/page.html")", [](WindowConfig& w) { w.url = WindowUrl::app("sub/page.html"); }},
      {{"user-agent", "userAgent"}, R"("agent/1")", [](WindowConfig& w) { w.user_agent = "agent/1"; }},
      {{"drag-drop-enabled", "dragDropEnabled"}, "false", [](WindowConfig& w) { w.drag_drop_enabled = false; }},
      {{"center"}, "true", [](WindowConfig& w) { w.center = true; }},
      {{"x"}, "10.5", [](WindowConfig& w) { w.x = 10.5; }},
      {{"y"}, "-20", [](WindowConfig& w) { w.y = -20; }},
      {{"width"}, "1024", [](WindowConfig& w) { w.width = 1024; }},
      {{"height"}, "768.25", [](WindowConfig& w) { w.height = 768.25; }},
      {{"min-width", "minWidth"}, "100", [](WindowConfig& w) { w.min_width = 100; }},
      {{"min-height", "minHeight"}, "101", [](WindowConfig& w) { w.min_height = 101; }},
      {{"max-width", "maxWidth"}, "102", [](WindowConfig& w) { w.max_width = 102; }},
      {{"max-height", "maxHeight"}, "103", [](WindowConfig& w) { w.max_height = 103; }},
      {{"prevent-overflow", "preventOverflow"}, "true", [](WindowConfig& w) { w.prevent_overflow = true; }},
      {{"resizable"}, "false", [](WindowConfig& w) { w.resizable = false; }},
      {{"maximizable"}, "false", [](WindowConfig& w) { w.maximizable = false; }},
      {{"minimizable"}, "false", [](WindowConfig& w) { w.minimizable = false; }},
      {{"closable"}, "false", [](WindowConfig& w) { w.closable = false; }},
      {{"title"}, R"("Hello")", [](WindowConfig& w) { w.title = "Hello"; }},
      {{"fullscreen"}, "true", [](WindowConfig& w) { w.fullscreen = true; }},
      {{"focus"}, "false", [](WindowConfig& w) { w.focus = false; }},
      {{"transparent"}, "true", [](WindowConfig& w) { w.transparent = true; }},
      {{"maximized"}, "true", [](WindowConfig& w) { w.maximized = true; }},
      {{"visible"}, "false", [](WindowConfig& w) { w.visible = false; }},
      {{"decorations"}, "false", [](WindowConfig& w) { w.decorations = false; }},
      {{"always-on-bottom", "alwaysOnBottom"}, "true", [](WindowConfig& w) { w.always_on_bottom = true; }},
      {{"always-on-top", "alwaysOnTop"}, "true", [](WindowConfig& w) { w.always_on_top = true; }},
      {{"visible-on-all-workspaces", "visibleOnAllWorkspaces"}, "true",
       [](WindowConfig& w) { w.visible_on_all_workspaces = true; }},
      {{"content-protected", "contentProtected"}, "true", [](WindowConfig& w) { w.content_protected = true; }},
      {{"skip-taskbar", "skipTaskbar"}, "true", [](WindowConfig& w) { w.skip_taskbar = true; }},
      {{"windowClassname"}, R"("cls")", [](WindowConfig& w) { w.window_classname = "cls"; }},
      {{"theme"}, R"("dark")", [](WindowConfig& w) { w.theme = Theme::dark; }},
      {{"title-bar-style", "titleBarStyle"}, R"("overlay")",
       [](WindowConfig& w) { w.title_bar_style = TitleBarStyle::overlay; }},
      {{"traffic-light-position", "trafficLightPosition"}, R"({"x":1,"y":2.5})",
       [](WindowConfig& w) { w.traffic_light_position = LogicalPosition{1, 2.5}; }},
      {{"hidden-title", "hiddenTitle"}, "true", [](WindowConfig& w) { w.hidden_title = true; }},
      {{"accept-first-mouse", "acceptFirstMouse"}, "true", [](WindowConfig& w) { w.accept_first_mouse = true; }},
      {{"tabbing-identifier", "tabbingIdentifier"}, R"("tabs")",
       [](WindowConfig& w) { w.tabbing_identifier = "tabs"; }},
      {{"additional-browser-args", "additionalBrowserArgs"}, R"("--flag")",
       [](WindowConfig& w) { w.additional_browser_args = "--flag"; }},
      {{"shadow"}, "false", [](WindowConfig& w) { w.shadow = false; }},
      {{"window-effects", "windowEffects"}, R"({"effects":["mica"],"radius":4})",
       [](WindowConfig& w) { w.window_effects = WindowEffects{{"mica"}, std::nullopt, 4.0, std::nullopt}; }},
      {{"incognito"}, "true", [](WindowConfig& w) { w.incognito = true; }},
      {{"parent"}, R"("main")", [](WindowConfig& w) { w.parent = "main"; }},
      {{"proxy-url", "proxyUrl"}, R"("http://proxy.test:8080/")",
       [](WindowConfig& w) { w.proxy_url = parse_url("http://proxy.test:8080/").value(); }},
      {{"zoom-hotkeys-enabled", "zoomHotkeysEnabled"}, "true",
       [](WindowConfig& w) { w.zoom_hotkeys_enabled = true; }},
      {{"browser-extensions-enabled", "browserExtensionsEnabled"}, "true",
       [](WindowConfig& w) { w.browser_extensions_enabled = true; }},
      {{"use-https-scheme", "useHttpsScheme"}, "true", [](WindowConfig& w) { w.use_https_scheme = true; }},
      {{"devtools"}, "false", [](WindowConfig& w) { w.devtools = false; }},
      {{"background-color", "backgroundColor"}, R"("#010203")",
       [](WindowConfig& w) { w.background_color = Color{1, 2, 3, 255}; }},
      {{"background-throttling", "backgroundThrottling"}, R"("suspend")",
       [](WindowConfig& w) { w.background_throttling = BackgroundThrottling::suspend; }},
      {{"javascript-disabled", "javascriptDisabled"}, "true", [](WindowConfig& w) { w.javascript_disabled = true; }},
      {{"allow-link-preview", "allowLinkPreview"}, "false", [](WindowConfig& w) { w.allow_link_preview = false; }},
      {{"disable-input-accessory-view", "disableInputAccessoryView", "disable_input_accessory_view"}, "true",
       [](WindowConfig& w) { w.disable_input_accessory_view = true; }},
  };
  // Counts spellings rather than rows, so that dropping one form from a row is noticed even though
  // the remaining forms still pass.
  std::size_t spelling_count = 0;
  for (const auto& c : cases) {
    // Starts from a default-constructed WindowConfig, so this test also requires the member
    // defaults of the structure to equal what the decoder fills in for missing keys. If the two
    // drift apart, nearly every row fails at once.
    WindowConfig expected;
    c.expected(expected);
    for (const auto& spelling : c.spellings) {
      ++spelling_count;
      // Builds an object with a single key, for example {"min-width":100} and then
      // {"minWidth":100}, and compares the whole configuration. A value that lands in a second
      // field as well is therefore caught.
      EXPECT_EQ(decode_ok("{\"" + spelling + "\":" + c.value + "}"), expected) << spelling;
    }
  }
  // 25 keys with one spelling, 27 with two and one with three give 25 + 54 + 3 = 82. A new key or
  // spelling changes this number and the one checked against window_config_key_spellings().
  EXPECT_EQ(spelling_count, 82u);
}

TEST(WindowConfigJson, DuplicateUnderEitherSpellingNamesTheJsonKey) {
  // Duplicates are tracked for each field, not for each spelling, and the message uses the
  // camelCase name even when the input never did, as in the row with two other forms of the input
  // accessory key. Repeating the same value is refused too: "label" is "a" both times.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"user-agent":"a","userAgent":"b"})", "duplicate field `userAgent`"},
      {R"({"userAgent":"a","user-agent":"b"})", "duplicate field `userAgent`"},
      {R"({"user-agent":"a","user-agent":"b"})", "duplicate field `userAgent`"},
      {R"({"label":"a","title":"t","label":"a"})", "duplicate field `label`"},
      {R"({"disable_input_accessory_view":true,"disable-input-accessory-view":true})",
       "duplicate field `disableInputAccessoryView`"},
      // The first error wins: the bad value comes before the duplicate.
      {R"({"create":1,"create":true})", "invalid type: integer `1`, expected a boolean for `create`"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(decode_error(input), expected) << input;
}

TEST(WindowConfigJson, UnknownFieldListsEverySpellingInOrder) {
  // The text follows the field order of the table above, with the hyphenated form ahead of the
  // camelCase one. A field added in the middle has to be inserted at the same place here.
  const std::string expected =
      "unknown field `userAgents`, expected one of `label`, `create`, `url`, `user-agent`, `userAgent`, "
      "`drag-drop-enabled`, `dragDropEnabled`, `center`, `x`, `y`, `width`, `height`, `min-width`, `minWidth`, "
      "`min-height`, `minHeight`, `max-width`, `maxWidth`, `max-height`, `maxHeight`, `prevent-overflow`, "
      "`preventOverflow`, `resizable`, `maximizable`, `minimizable`, `closable`, `title`, `fullscreen`, `focus`, "
      "`transparent`, `maximized`, `visible`, `decorations`, `always-on-bottom`, `alwaysOnBottom`, "
      "`always-on-top`, `alwaysOnTop`, `visible-on-all-workspaces`, `visibleOnAllWorkspaces`, "
      "`content-protected`, `contentProtected`, `skip-taskbar`, `skipTaskbar`, `windowClassname`, `theme`, "
      "`title-bar-style`, `titleBarStyle`, `traffic-light-position`, `trafficLightPosition`, `hidden-title`, "
      "`hiddenTitle`, `accept-first-mouse`, `acceptFirstMouse`, `tabbing-identifier`, `tabbingIdentifier`, "
      "`additional-browser-args`, `additionalBrowserArgs`, `shadow`, `window-effects`, `windowEffects`, "
      "`incognito`, `parent`, `proxy-url`, `proxyUrl`, `zoom-hotkeys-enabled`, `zoomHotkeysEnabled`, "
      "`browser-extensions-enabled`, `browserExtensionsEnabled`, `use-https-scheme`, `useHttpsScheme`, "
      "`devtools`, `background-color`, `backgroundColor`, `background-throttling`, `backgroundThrottling`, "
      "`javascript-disabled`, `javascriptDisabled`, `allow-link-preview`, `allowLinkPreview`, "
      "`disable-input-accessory-view`, `disableInputAccessoryView`, `disable_input_accessory_view`";
  // The unknown key sits between a good title and a bad create. Getting this message shows that
  // decoding stopped at the unknown key and never reached the wrong type after it.
  EXPECT_EQ(decode_error(R"({"title":"ok","userAgents":"x","create":"bad"})"), expected);
  // Ties the published list of spellings to the total counted in the previous test, so the two
  // cannot grow apart unnoticed.
  EXPECT_EQ(window_config_key_spellings().size(), 82u);
  // Keys match byte for byte: no case folding, no other separators.
  EXPECT_EQ(decode_error(R"({"Label":"x"})").substr(0, 24), "unknown field `Label`, e");
  // Only the start is compared, since the full list follows: 14 characters of "unknown field ", 12
  // for the quoted key and one comma make 27. The underscore form is refused here although the
  // input accessory key accepts one.
  EXPECT_EQ(decode_error(R"({"user_agent":"x"})").substr(0, 27), "unknown field `user_agent`,");
}

TEST(WindowConfigJson, Colours) {
  struct Case {
    std::string json;
    Color expected;
  };
  // Three hex digits are doubled, so "#abc" becomes aa, bb, cc; eight digits carry alpha in the
  // last pair. The "#" may be missing and the letter case does not matter. In each form an absent
  // alpha means 255, and the members of an object may come in any order.
  const Case good[] = {
      {R"("#fff")", {255, 255, 255, 255}},
      {R"("#12345678")", {0x12, 0x34, 0x56, 0x78}},
      {R"("#abc")", {0xaa, 0xbb, 0xcc, 0xff}},
      {R"("A0b1C2")", {0xa0, 0xb1, 0xc2, 0xff}},
      {"[1, 2, 3]", {1, 2, 3, 255}},
      {"[1, 2, 3, 0]", {1, 2, 3, 0}},
      {R"({"red":255,"green":0,"blue":7,"alpha":128})", {255, 0, 7, 128}},
      {R"({"blue":7,"green":0,"red":255})", {255, 0, 7, 255}},
  };
  for (const auto& c : good) {
    EXPECT_EQ(decode_ok(R"({"backgroundColor":)" + c.json + "}").background_color, c.expected) << c.json;
  }

  // Shared by the rows whose digit count is wrong. The count excludes the "#", so the lone "#" has
  // length 0.
  const std::string length_error =
      "Invalid hex color length, must be either 3, 6 or 8, for example: #fff, #ffffff, or #ffffffff";
  // Length is checked before digits, and digits are reported in pairs. "#ggg" is doubled first,
  // hence `gg`; "#12345x78" has eight characters and splits into 12, 34, 5x, so `5x` is the first
  // bad pair. Array errors name the index counted from 0: 256 in third place is reported at [2].
  const std::pair<std::string, std::string> bad[] = {
      {R"("#1234")", length_error},
      {R"("#")", length_error},
      {R"("#1234567")", length_error},
      {R"("#ggg")", "Invalid hex color: `gg` is not a hexadecimal byte"},
      {R"("#12345x78")", "Invalid hex color: `5x` is not a hexadecimal byte"},
      {"[1, 2]", "invalid length 2, expected an array of 3 or 4 numbers for `backgroundColor`"},
      {"[1, 2, 3, 4, 5]", "invalid length 5, expected an array of 3 or 4 numbers for `backgroundColor`"},
      {"[1, 2, 256]", "invalid value: integer `256`, expected an integer from 0 to 255 for `backgroundColor[2]`"},
      {"[1, -2, 3]", "invalid value: integer `-2`, expected an integer from 0 to 255 for `backgroundColor[1]`"},
      {"[1, 2.5, 3]",
       "invalid type: floating point `2.5`, expected an integer from 0 to 255 for `backgroundColor[1]`"},
      {R"({"red":1,"blue":2})", "missing field `green`"},
      {R"({"red":1,"green":2,"blue":3,"gray":4})",
       "unknown field `gray`, expected one of `red`, `green`, `blue`, `alpha`"},
      {R"({"red":1,"red":2})", "duplicate field `red`"},
      {"true",
       "invalid type: boolean `true`, expected a color: a hex string, an array of 3 or 4 numbers, or an object "
       "with red, green, blue and alpha for `backgroundColor`"},
  };
  for (const auto& [json, expected] : bad) {
    EXPECT_EQ(decode_error(R"({"backgroundColor":)" + json + "}"), expected) << json;
  }
  // null is accepted for a colour and means the same as leaving the key out.
  EXPECT_FALSE(decode_ok(R"({"backgroundColor":null})").background_color);
}

TEST(WindowConfigJson, ThreeKindsOfAddress) {
  using Kind = WindowUrl::Kind;
  // The scheme decides the kind: http and https are external, another scheme is custom, and text
  // without a scheme is a path inside the app. "myscheme:opaque-thing" shows that a colon is
  // enough and "//" is not required. The text is kept as written, including the leading slash of a
  // rooted path.
  const std::pair<std::string, WindowUrl> cases[] = {
      {"https://anything.example/app/index.html", {Kind::external, "https://anything.example/app/index.html"}},
      {"http://127.0.0.1:8080/x?y#z", {Kind::external, "http://127.0.0.1:8080/x?y#z"}},
      {"bridge://localhost/index.html", {Kind::custom, "bridge://localhost/index.html"}},
      {"myscheme:opaque-thing", {Kind::custom, "myscheme:opaque-thing"}},
      {"index.html", {Kind::app_path, "index.html"}},
      {"sub/folder/page.html", {Kind::app_path, "sub/folder/page.html"}},
      {"/rooted/page.html", {Kind::app_path, "/rooted/page.html"}},
  };
  for (const auto& [text, expected] : cases) {
    // The address is pasted into the JSON without escaping, so a row must not contain a quote or a
    // backslash.
    EXPECT_EQ(decode_ok(R"({"url":")" + text + "\"}").url, expected) << text;
  }
  EXPECT_EQ(decode_error(R"({"url":5})"), "invalid type: integer `5`, expected a URL or a path for `url`");
}

TEST(WindowConfigJson, OtherValueForms) {
  // 4294967295 is the largest unsigned 32-bit value and must fit; the table of bad values below
  // holds its neighbour 4294967296, which must not. Zero is allowed for the other side.
  EXPECT_EQ(decode_ok(R"({"preventOverflow":{"width":4294967295,"height":0}})").prevent_overflow,
            PreventOverflow(Margin{4294967295u, 0}));
  EXPECT_EQ(decode_ok(R"({"preventOverflow":false})").prevent_overflow, PreventOverflow(false));
  // null is accepted for keys that may stay unset, such as devtools and x. For a key that must
  // have a value, such as create, the table below expects an error instead.
  EXPECT_EQ(decode_ok(R"({"theme":"light","devtools":null,"x":null})").theme, Theme::light);
  EXPECT_EQ(decode_ok(R"({"titleBarStyle":"transparent"})").title_bar_style, TitleBarStyle::transparent);
  EXPECT_EQ(decode_ok(R"({"backgroundThrottling":"throttle"})").background_throttling,
            BackgroundThrottling::throttle);
  // The effects list may be empty, but the key itself is required, as the missing-field row below
  // shows. The colour goes through the same hex rule as backgroundColor: "#000" becomes 0, 0, 0
  // with alpha 255.
  EXPECT_EQ(decode_ok(R"({"windowEffects":{"effects":[],"state":"active","color":"#000"}})").window_effects,
            (WindowEffects{{}, "active", std::nullopt, Color{0, 0, 0, 255}}));
  // The largest unsigned 64-bit integer has no exact double and rounds up to 2 to the power 64.
  // The expected literal rounds in the same way, so an exact comparison works.
  EXPECT_EQ(decode_ok(R"({"width":18446744073709551615})").width, 18446744073709551615.0);

  // Type and value errors name the key as the input spelled it, `min-width` or `title-bar-style`,
  // unlike duplicate errors, which use the camelCase name. Nested values get a path such as
  // `preventOverflow.width` or `windowEffects.effects[0]`, while a missing nested field is named
  // alone. At the top level there is no key, so the message ends without a "for" part.
  const std::pair<std::string, std::string> bad[] = {
      {R"({"create":"yes"})", R"(invalid type: string "yes", expected a boolean for `create`)"},
      {R"({"create":null})", "invalid type: null, expected a boolean for `create`"},
      {R"({"width":"800"})", R"(invalid type: string "800", expected a number for `width`)"},
      {R"({"min-width":true})", "invalid type: boolean `true`, expected a number for `min-width`"},
      {R"({"title":["a"]})", "invalid type: sequence, expected a string for `title`"},
      {R"({"label":{}})", "invalid type: map, expected a string for `label`"},
      {R"({"theme":"blue"})", "unknown variant `blue`, expected one of `light`, `dark` for `theme`"},
      {R"({"title-bar-style":1})",
       "invalid type: integer `1`, expected one of `visible`, `transparent`, `overlay` for `title-bar-style`"},
      {R"({"backgroundThrottling":"Suspend"})",
       "unknown variant `Suspend`, expected one of `disabled`, `suspend`, `throttle` for `backgroundThrottling`"},
      {R"({"preventOverflow":{"width":-1,"height":0}})",
       "invalid value: integer `-1`, expected an unsigned 32-bit integer for `preventOverflow.width`"},
      {R"({"preventOverflow":{"width":4294967296,"height":0}})",
       "invalid value: integer `4294967296`, expected an unsigned 32-bit integer for `preventOverflow.width`"},
      {R"({"preventOverflow":{"width":1}})", "missing field `height`"},
      {R"({"preventOverflow":"yes"})",
       R"(invalid type: string "yes", expected a boolean or an object with width and height for `preventOverflow`)"},
      {R"({"trafficLightPosition":{"x":1}})", "missing field `y`"},
      {R"({"windowEffects":{"effects":[1]}})",
       "invalid type: integer `1`, expected a string for `windowEffects.effects[0]`"},
      {R"({"windowEffects":{}})", "missing field `effects`"},
      {R"({"proxyUrl":7})", "invalid type: integer `7`, expected a URL for `proxyUrl`"},
      {"[]", "invalid type: sequence, expected a window configuration object"},
      {"null", "invalid type: null, expected a window configuration object"},
  };
  for (const auto& [json, expected] : bad) EXPECT_EQ(decode_error(json), expected) << json;

  // A URL that does not parse is refused with the parser's reason.
  EXPECT_EQ(decode_error(R"({"proxyUrl":"not a url"})").rfind(R"(invalid value: string "not a url", expected a URL)", 0),
            0u);
}

TEST(WindowConfigJson, HostileInputGivesAnErrorNotACrash) {
  // Used twice in the last row below: as a valid long title, and as a string where create wants a
  // boolean. A type error normally quotes the offending string, so this row would give a message
  // of about 100,000 characters if the quote were not cut short.
  const std::string long_text(100000, 'a');
  // The bracket rows nest up to 100,000 levels, at the top and inside a field, where unlimited
  // recursion would exhaust the stack. \xFF never occurs in UTF-8 and \xC0\xAF is an overlong
  // encoding, which UTF-8 forbids. 1e400 exceeds the largest double, about 1.8e308, and must be
  // refused rather than become infinity. A trailing comma and empty input are plain syntax errors.
  const std::string cases[] = {
      std::string(100000, '[') + std::string(100000, ']'),
      R"({"title":)" + std::string(5000, '[') + std::string(5000, ']') + "}",
      R"({"backgroundColor":)" + std::string(1000, '[') + std::string(1000, ']') + "}",
      "{\"tit\xFFle\":\"x\"}",
      "{\"title\":\"\xC0\xAF\"}",
      R"({"width":1e400})",
      R"({"width":-1e400})",
      R"({"title":"a",})",
      "",
      "{\"title\":\"" + long_text + "\",\"create\":\"" + long_text + "\"}",
  };
  for (const auto& text : cases) {
    // decode_error already reports an input that is accepted by mistake; the two checks after it
    // concern the message alone.
    const std::string error = decode_error(text);
    EXPECT_FALSE(error.empty()) << text.substr(0, 40);
    // The limit applies to each row, so it also covers messages about the deeply nested inputs.
    EXPECT_LT(error.size(), 4096u) << "error echoes too much input";
  }
  // An integer beyond 64 bits is a number like any other, read as a double.
  EXPECT_EQ(decode_ok(R"({"width":123456789012345678901234567890})").width, 123456789012345678901234567890.0);
}

}  // namespace
}  // namespace corvanel
