// The local content scheme and the welcome page in the real engine: what a
// page fetching from the local origin receives, and the greeting form as a
// user drives it.
#include <mutex>

#include "bridge_fixture.h"
#include "commands/app_command_handler.h"
#include "content/asset_scheme.h"
#include "content/builtin_assets.h"
#include "screenshot.h"

namespace corvanel::e2e {
namespace {

const std::string greeting_prefix = "Hello, ";
// The name goes between prefix and suffix exactly as typed, so an empty name leaves the two parts
// side by side.
const std::string greeting_suffix = "! You've been greeted from " + std::string(commands::GreetingOrigin) + "!";

// An unknown key gives an empty string and no failure of its own; a mistyped key in a test shows
// up as a body that does not match.
std::string builtin_text(std::string_view key) {
  const auto bytes = content::builtin_assets().get(key);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The scheme under test, noting the origin header of every answer it sends.
struct RecordingScheme {
  std::mutex mutex;
  std::vector<std::string> origins;

  // The returned handler keeps a pointer to this object, so the recorder has to outlive every
  // request of the view. The tests declare it before they open the view.
  window::SchemeHandler handler(const content::EmbeddedAssets& assets, std::string window_origin) {
    content::AssetSchemeSettings settings;
    settings.window_origin = std::move(window_origin);
    auto scheme = content::make_asset_scheme_handler(assets, std::move(settings));
    // The request goes through untouched; only the responder is wrapped, so the page gets the real
    // scheme's answer.
    return [this, scheme](http::Request request, http::Responder respond) {
      scheme(std::move(request), [this, respond](http::Response response) {
        {
          // The header is noted before the answer is passed on, so when a page's fetch has
          // completed its origin is already in the list. The inner block releases the mutex first,
          // so respond never runs under it.
          std::lock_guard lock(mutex);
          // A missing header is noted as "(none)", which fails the later comparison instead of
          // leaving a gap in the list.
          origins.emplace_back(response.headers.get("Access-Control-Allow-Origin").value_or("(none)"));
        }
        respond(std::move(response));
      });
    };
  }
};

// What the page's fetch saw: status, type and text.
std::string fetch_script(const std::string& url, const std::string& method = "GET") {
  // json::quote makes the URL and method into script string literals. Only POST gets a body,
  // because fetch rejects a GET or HEAD request that has one.
  return "(async () => { const r = await fetch(" + json::quote(url) + ", { method: " + json::quote(method) +
         (method == "POST" ? ", body: 'ignored'" : "") +
         " }); return { status: r.status, type: r.headers.get('content-type'), body: await r.text() }; })()";
}

// The defaults are what a failed fetch returns. Status 0 matches neither the 200 nor the 500 that
// the tests expect.
struct Fetched {
  double status = 0;
  std::string type;
  std::string body;
};

Fetched fetch_in(View& view, const std::string& url, const std::string& method = "GET") {
  auto value = view.eval(fetch_script(url, method));
  if (!value) {
    // The ASSERT macros need a function returning void, so the failure is added by hand and an
    // empty result returned.
    ADD_FAILURE() << url << " " << method << ": " << value.error().message;
    return {};
  }
  Fetched fetched;
  fetched.status = value->find("status")->as_number().floating_value;
  // The script gives null for an absent content-type header, in which case the type stays empty.
  if (const auto* type = value->find("type"); type && type->is_string()) fetched.type = type->as_string();
  fetched.body = value->find("body")->as_string();
  return fetched;
}

TEST_F(EngineTest, TheLocalOriginServesTheEmbeddedFilesToARemotePage) {
  RecordingScheme recording;
  serve_remote("/app/index.html", page("remote"));
  auto& view = open(std::string(remote_origin) + "/app/index.html", [&](View&, window::WebViewOptions& options) {
    // The page's origin differs from the one it fetches from, so the scheme is told to name the
    // page's origin in its answers; without that header the browser would keep the answers from
    // the script.
    options.custom_schemes["bridge"] = recording.handler(content::builtin_assets(), std::string(remote_origin));
  });
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, std::string(remote_origin) + "/app/index.html"));

  const std::string index = builtin_text("/index.html");
  // Paths that match no file, such as /some/client/route, get the index page, as do the bare host
  // and /index. Query and fragment play no part in finding the file, %2F is decoded before the
  // lookup, and POST is answered like GET.
  struct Case {
    std::string url;
    std::string method;
    std::string type;
    std::string body;
  } cases[] = {
      {"http://bridge.localhost", "GET", "text/html", index},
      {"http://bridge.localhost/", "GET", "text/html", index},
      {"http://bridge.localhost/assets/index-BqZQHeuo.js?v=1#x", "GET", "text/javascript",
       builtin_text("/assets/index-BqZQHeuo.js")},
      {"http://bridge.localhost/some/client/route", "GET", "text/html", index},
      {"http://bridge.localhost/index", "GET", "text/html", index},
      {"http://bridge.localhost/%2Fassets%2Findex-zFZlUAyz.css", "GET", "text/css",
       builtin_text("/assets/index-zFZlUAyz.css")},
      {"http://bridge.localhost/bridge.svg", "GET", "image/svg+xml", builtin_text("/bridge.svg")},
      {"http://bridge.localhost/assets/index-BqZQHeuo.js", "POST", "text/javascript",
       builtin_text("/assets/index-BqZQHeuo.js")},
      {"http://bridge.localhost/", "POST", "text/html", index},
      // What a page sees of a HEAD answer's body is the engine's business;
      // status and type are the handler's.
      {"http://bridge.localhost/assets/index-BqZQHeuo.js", "HEAD", "text/javascript", ""},
      {"http://bridge.localhost/some/client/route", "HEAD", "text/html", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.url);
    const auto fetched = fetch_in(view, c.url, c.method);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.type, c.type);
    if (c.method != "HEAD") {
      // Compared inside EXPECT_TRUE so that a mismatch prints at most 200 characters and not two
      // whole files.
      EXPECT_TRUE(fetched.body == c.body) << fetched.body.substr(0, 200);
    }
  }

  std::lock_guard lock(recording.mutex);
  // A lower bound of 11, one for each case. Further requests may be recorded too, but the loop
  // below holds them to the same origin.
  EXPECT_GE(recording.origins.size(), std::size(cases));
  for (const auto& origin : recording.origins) EXPECT_EQ(origin, remote_origin);
}

TEST_F(EngineTest, TheNotFoundAnswerAlsoCarriesTheWindowsOrigin) {
  // The built-in table always has an index; this one has none.
  std::vector<content::EmbeddedAsset> without_index;
  for (const auto& asset : content::builtin_assets().iterate()) {
    // With an index present an unknown path is answered by that page, as /some/client/route is in
    // the test above, so the not found answer can be reached only without it.
    if (asset.key != "/index.html") without_index.push_back(asset);
  }
  // Passed to the handler by reference, so it is kept in a variable that exists before the view is
  // opened.
  const content::EmbeddedAssets assets(std::move(without_index), {});
  RecordingScheme recording;
  serve_remote("/app/index.html", page("remote"));
  auto& view = open(std::string(remote_origin) + "/app/index.html", [&](View&, window::WebViewOptions& options) {
    options.custom_schemes["bridge"] = recording.handler(assets, std::string(remote_origin));
  });
  ASSERT_TRUE(view.wait_for_load(window::PageLoad::finished, std::string(remote_origin) + "/app/index.html"));

  for (const char* method : {"GET", "POST"}) {
    const auto fetched = fetch_in(view, "http://bridge.localhost/missing/page%20one/", method);
    EXPECT_EQ(fetched.status, 500) << method;
    EXPECT_EQ(fetched.type, "text/plain") << method;
    // The message shows the path after decoding and without its outer slashes:
    // /missing/page%20one/ becomes missing/page one.
    EXPECT_EQ(fetched.body, "asset not found: missing/page one") << method;
  }
  std::lock_guard lock(recording.mutex);
  // Exactly one answer for each method. The remote page itself does not come through this scheme,
  // so it adds nothing.
  ASSERT_EQ(recording.origins.size(), 2u);
  for (const auto& origin : recording.origins) EXPECT_EQ(origin, remote_origin);
}

// ---- the welcome page -------------------------------------------------------

// The page with the real bridge and greet handler (the bridge fixture), its
// files from the scheme under test.
class WelcomePageTest : public BridgeTest {
 protected:
  // Returns only once the form is ready for input. It also sets window.__loaded_once, which a
  // reload would wipe out; greeting() reads it back to tell whether the document is still the
  // same.
  View& open_page(Theme theme = Theme::light) {
    auto& view = open_bridge("bridge://localhost/index.html", [theme](View&, window::WebViewOptions& options) {
      options.theme = theme;
      content::AssetSchemeSettings settings;
      // Here the page itself lives on the local origin, unlike in the tests above where a remote
      // page fetches from it.
      settings.window_origin = "http://bridge.localhost";
      options.custom_schemes["bridge"] = content::make_asset_scheme_handler(content::builtin_assets(), settings);
    });
    // Scripts run in the current document: the page's own once it has
    // loaded.
    EXPECT_TRUE(view.wait_for_load(window::PageLoad::finished, "http://bridge.localhost/index.html"));
    // The module script has mounted the form once the input exists.
    auto mounted = view.eval(
        "(async () => { for (let i = 0; i < 400 && !document.getElementById('greet-input'); i++)"
        " await new Promise(r => setTimeout(r, 25)); window.__loaded_once = true;"
        " return document.getElementById('app').hasAttribute('data-v-app'); })()");
    // The script looks for the input up to 400 times, 25 ms apart, so about 10 seconds. It then
    // returns whether the app element has data-v-app, which Vue sets on the element it mounts
    // into.
    EXPECT_TRUE(mounted.ok() && mounted->is_bool() && mounted->as_bool())
        << (mounted ? json::write(*mounted) : mounted.error().message);
    return view;
  }

  // Types as a user does: focus, then text through the engine's input.
  void type(View& view, const std::string& text) {
    // Inserted text and key presses go to the focused element, so the focus is set even for empty
    // text. The trailing ", true" gives eval a plain value to return, since focus() itself returns
    // nothing.
    ASSERT_TRUE(view.eval("document.getElementById('greet-input').focus(), true").ok());
    if (!text.empty()) {
      auto typed = page_command(view, "Input.insertText", "{\"text\":" + json::quote(text) + "}");
      ASSERT_TRUE(typed.ok()) << typed.error().message;
    }
  }

  void press_enter(View& view) {
    // A full key stroke is a press followed by a release. In the raw string the \r stays a JSON
    // escape, which becomes a carriage return only when the command is parsed.
    for (const char* type : {"keyDown", "keyUp"}) {
      auto pressed = page_command(view, "Input.dispatchKeyEvent",
                                  std::string("{\"type\":\"") + type +
                                      R"(","key":"Enter","code":"Enter","windowsVirtualKeyCode":13,"text":"\r"})");
      ASSERT_TRUE(pressed.ok()) << pressed.error().message;
    }
  }

  // The greeting paragraph once it says something: its text, whether it
  // holds markup, and whether the document is still the first one.
  json::Value greeting(View& view) {
    // Waits up to about 10 seconds for text. If none appears the fields are still returned, with
    // an empty text that fails the caller's comparison. children counts elements only, so a
    // greeting shown as plain text gives 0.
    auto shown = view.eval(
        "(async () => { const p = document.querySelector('main.container > p:last-child');"
        " for (let i = 0; i < 400 && !p.textContent; i++) await new Promise(r => setTimeout(r, 25));"
        " return { text: p.textContent, elements: p.children.length, same_document: window.__loaded_once === true,"
        "          input: document.getElementById('greet-input').value }; })()");
    EXPECT_TRUE(shown.ok()) << shown.error().message;
    return shown ? *shown : json::Value();
  }
};

TEST_F(WelcomePageTest, GreetShowsTheExactGreetingAsText) {
  auto& view = open_page();
  // The outer spaces show whether the name is trimmed anywhere, and the tags whether it is treated
  // as markup: if it were, textContent would lose the tags and the element count would be 1.
  const std::string name = "  <b>Ann</b> ";
  type(view, name);
  ASSERT_TRUE(view.eval("document.querySelector('form.row button[type=submit]').click(), true").ok());

  const auto shown = greeting(view);
  EXPECT_EQ(shown.find("text")->as_string(), greeting_prefix + name + greeting_suffix);
  EXPECT_EQ(shown.find("elements")->as_number().floating_value, 0) << "markup must not be interpreted";
  EXPECT_TRUE(shown.find("same_document")->as_bool()) << "the form must not reload the page";
  EXPECT_EQ(shown.find("input")->as_string(), name);

  // Picks out the POST, so a recorded request with another method is not mistaken for the command
  // call.
  auto call = view.wait_for_ipc([](const http::Request& r) { return r.method == "POST"; });
  ASSERT_TRUE(call);
  EXPECT_EQ(call->uri, "ipc://localhost/greet");
  EXPECT_EQ(std::string(call->body.begin(), call->body.end()), R"({"name":"  <b>Ann</b> "})");
  EXPECT_EQ(call->headers.get("Origin"), local_origin);
}

TEST_F(WelcomePageTest, EnterGreetsToo) {
  auto& view = open_page();
  type(view, "Bo");
  // Submits from the keyboard, where the test above clicks the button; both must reach the
  // greeting without a reload.
  press_enter(view);
  const auto shown = greeting(view);
  EXPECT_EQ(shown.find("text")->as_string(), greeting_prefix + "Bo" + greeting_suffix);
  EXPECT_TRUE(shown.find("same_document")->as_bool());
}

TEST_F(WelcomePageTest, AnEmptyNameGreetsToo) {
  auto& view = open_page();
  // Adds no text and only focuses the input, so that Enter has a target.
  type(view, "");
  press_enter(view);
  const auto shown = greeting(view);
  EXPECT_EQ(shown.find("text")->as_string(), greeting_prefix + greeting_suffix);
  auto call = view.wait_for_ipc([](const http::Request& r) { return r.method == "POST"; });
  ASSERT_TRUE(call);
  // The empty name is sent as an empty string and is not left out of the arguments.
  EXPECT_EQ(std::string(call->body.begin(), call->body.end()), R"({"name":""})");
}

// Light and dark renderings, kept under the build tree's artifacts/e2e.
TEST_F(WelcomePageTest, RendersTheColoursOfEachScheme) {
  // 0xF6F6F6 is the background of one scheme and the text of the other, so a page drawn in the
  // wrong scheme fails the corner checks.
  struct Case {
    Theme theme;
    const char* file;
    std::uint32_t background;
    std::uint32_t text;
  } cases[] = {
      {Theme::light, "welcome-light.png", 0xF6F6F6, 0x0F0F0F},
      {Theme::dark, "welcome-dark.png", 0x2F2F2F, 0xF6F6F6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto& view = open_page(c.theme);
    // Where the heading's glyphs are, in CSS pixels (the screenshot's scale).
    auto box = view.eval(
        "(() => { const r = document.querySelector('h1').getBoundingClientRect();"
        " return [Math.ceil(r.left), Math.ceil(r.top), Math.floor(r.right), Math.floor(r.bottom),"
        " devicePixelRatio]; })()");
    ASSERT_TRUE(box.ok()) << box.error().message;
    // Left, top, right, bottom, then the pixel ratio. The script rounds the edges inwards, so a
    // box from 10.4 to 90.6 becomes 11 to 90 and takes in no partly covered column.
    const auto& edges = box->as_array();
    // The box is in CSS pixels and the screenshot is indexed with the same numbers, which agree
    // only at a ratio of 1.
    ASSERT_EQ(edges.at(4).as_number().floating_value, 1);

    const auto pixels = keep_screenshot(view, c.file);
    ASSERT_TRUE(pixels) << pixels.error().message;
    // Two opposite corners, each two pixels in from the edges, show that the background covers the
    // whole view: at a width of 800 the second sample is column 797.
    EXPECT_EQ(pixels->at(2, 2), c.background);
    EXPECT_EQ(pixels->at(pixels->width - 3, pixels->height - 3), c.background);
    std::size_t text_pixels = 0;
    const auto left = static_cast<std::uint32_t>(edges.at(0).as_number().floating_value);
    const auto top = static_cast<std::uint32_t>(edges.at(1).as_number().floating_value);
    const auto right = static_cast<std::uint32_t>(edges.at(2).as_number().floating_value);
    const auto bottom = static_cast<std::uint32_t>(edges.at(3).as_number().floating_value);
    // Right and bottom are exclusive, and the image size limits the loop in case the heading
    // reaches beyond the screenshot.
    for (std::uint32_t y = top; y < bottom && y < pixels->height; ++y) {
      // Each exact match adds one. Smoothed glyph edges have blended colours and do not count.
      for (std::uint32_t x = left; x < right && x < pixels->width; ++x) text_pixels += pixels->at(x, y) == c.text;
    }
    // A bold 2em heading has plenty of fully covered pixels in the text colour.
    EXPECT_GT(text_pixels, 100u);
  }
}

}  // namespace
}  // namespace corvanel::e2e
