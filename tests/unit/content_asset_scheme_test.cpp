/*
 * Runs requests through AssetScheme, over the built-in files and over small tables made for one
 * test, and checks status, headers, body and log records. A request address is decoded to a path,
 * the path is looked up with fallbacks, and a hit is sent with the window's origin and a content
 * type; HTML may also get a policy with nonces. When nothing fits or the random source fails, the
 * answer is a 500 that keeps the origin. The last test covers window_origin, which derives that
 * origin from a window's URL.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "content/asset_scheme.h"
#include "content/builtin_assets.h"
#include "content/window_origin.h"
#include "content_test_assets.h"

namespace corvanel::content {
namespace {

const std::string remote_origin = "https://app.corvanel.example";

http::Response get(const AssetScheme& scheme, std::string uri, std::string method = "GET") {
  http::Request request;
  request.method = std::move(method);
  request.uri = std::move(uri);
  return scheme.answer(request);
}

// Leaves the policy and the random source at their defaults, under which no
// Content-Security-Policy header is sent.
AssetSchemeSettings origin_only(std::string origin) {
  AssetSchemeSettings settings;
  settings.window_origin = std::move(origin);
  return settings;
}

std::string body_of(const http::Response& response) { return {response.body.begin(), response.body.end()}; }

// Keeps the order of the entries, so a comparison with this list also checks the order of the
// headers and that no extra one is present.
std::vector<std::pair<std::string, std::string>> headers_of(const http::Response& response) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& [name, value] : response.headers.entries()) headers.emplace_back(name, value);
  return headers;
}

std::string builtin_text(std::string_view key) {
  const auto bytes = builtin_assets().get(key);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Records what reaches the logging facade while it lives.
class LogCapture {
 public:
  // The sink holds a pointer to this object, so a capture must stay where it was built. The views
  // are copied into strings because they need not outlive the call.
  LogCapture() {
    log::set_sink([this](log::Level level, std::string_view target, std::string_view message) {
      records.push_back({level, std::string(target), std::string(message)});
    });
  }
  // Drops the callback before the records are destroyed, since a later log call would otherwise
  // write into a dead object. An earlier sink is not put back, so an outer capture would stop
  // receiving once an inner one ends.
  ~LogCapture() { log::set_sink({}); }
  struct Record {
    log::Level level;
    std::string target;
    std::string message;
  };
  std::vector<Record> records;
};

TEST(AssetScheme, ServesTheBuiltinFiles) {
  const AssetScheme scheme(builtin_assets(), origin_only(remote_origin));
  // Several spellings lead to one key: a trailing slash is trimmed, %2F decodes to a slash and a
  // backslash counts as one. The type belongs to the file that is served, not to the requested
  // address, hence text/html for "/assets".
  struct Case {
    const char* uri;
    const char* key;
    const char* type;
  } cases[] = {
      {"bridge://localhost", "/index.html", "text/html"},
      {"bridge://localhost/", "/index.html", "text/html"},
      {"bridge://localhost/index.html", "/index.html", "text/html"},
      {"bridge://localhost/assets/index-BqZQHeuo.js?v=1#x", "/assets/index-BqZQHeuo.js", "text/javascript"},
      {"bridge://localhost/assets/index-zFZlUAyz.css", "/assets/index-zFZlUAyz.css", "text/css"},
      {"bridge://localhost/%2Fassets%2Findex-zFZlUAyz.css", "/assets/index-zFZlUAyz.css", "text/css"},
      {"bridge://localhost/bridge.svg", "/bridge.svg", "image/svg+xml"},
      {"bridge://localhost/bundler.svg/", "/bundler.svg", "image/svg+xml"},
      {"bridge://localhost/assets\\index-zFZlUAyz.css", "/assets/index-zFZlUAyz.css", "text/css"},
      // Fallbacks: ".html", then the index of a client-side route.
      {"bridge://localhost/index", "/index.html", "text/html"},
      {"bridge://localhost/some/client/route", "/index.html", "text/html"},
      {"bridge://localhost/assets", "/index.html", "text/html"},
      // Outside the local origin: the empty path.
      {"bridge://evil.example/bridge.svg", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    const auto response = get(scheme, c.uri);
    EXPECT_EQ(response.status, 200) << c.uri;
    EXPECT_EQ(headers_of(response), (std::vector<std::pair<std::string, std::string>>{
                                        {"Access-Control-Allow-Origin", remote_origin}, {"Content-Type", c.type}}))
        << c.uri;
    EXPECT_EQ(body_of(response), builtin_text(c.key)) << c.uri;
  }
}

TEST(AssetScheme, AnswersEveryMethodAlike) {
  const AssetScheme scheme(builtin_assets(), origin_only(remote_origin));
  // The GET answer is the reference. The other methods also carry a body and a content type, which
  // must not change the answer.
  const auto reference = get(scheme, "bridge://localhost/assets/index-BqZQHeuo.js");
  for (const char* method : {"POST", "HEAD", "PUT", "DELETE", "OPTIONS", "BREW"}) {
    http::Request request;
    request.method = method;
    request.uri = "bridge://localhost/assets/index-BqZQHeuo.js";
    request.headers.append("Content-Type", "application/json");
    request.body = http::to_bytes(R"({"ignored": true})");
    const auto response = scheme.answer(request);
    EXPECT_EQ(response.status, reference.status) << method;
    EXPECT_EQ(headers_of(response), headers_of(reference)) << method;
    EXPECT_EQ(response.body, reference.body) << method;
  }
}

TEST(AssetScheme, LogsEachFallbackAndFailsWithThePath) {
  const testing::OwnedAssets owned(testing::Files{{"/docs/index.html", "<p>docs</p>"}, {"/about.html", "<p>about</p>"}});
  const AssetScheme scheme(owned.assets(), origin_only("null"));
  LogCapture log;

  EXPECT_EQ(body_of(get(scheme, "bridge://localhost/about")), "<p>about</p>");
  EXPECT_EQ(body_of(get(scheme, "bridge://localhost/docs/")), "<p>docs</p>");
  // One record per fallback: "about" needs one step, to about.html, and "docs" needs two,
  // docs.html and then docs/index.html, which makes three.
  ASSERT_EQ(log.records.size(), 3u);
  EXPECT_EQ(log.records[0].message, "Asset `about` not found; fallback to about.html");
  EXPECT_EQ(log.records[1].message, "Asset `docs` not found; fallback to docs.html");
  EXPECT_EQ(log.records[2].message, "Asset `docs` not found; fallback to docs/index.html");
  for (const auto& record : log.records) {
    EXPECT_EQ(record.level, log::Level::debug);
    EXPECT_EQ(record.target, "corvanel::manager");
  }

  // No index at all: the 500 names the decoded path and keeps the origin.
  log.records.clear();
  const auto missing = get(scheme, "bridge://localhost/a%20b/");
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(headers_of(missing), (std::vector<std::pair<std::string, std::string>>{
                                     {"Access-Control-Allow-Origin", "null"}, {"Content-Type", "text/plain"}}));
  EXPECT_EQ(body_of(missing), "asset not found: a b");
  // Three fallbacks are tried before the error is logged, with the same text as the body.
  ASSERT_EQ(log.records.size(), 4u);
  EXPECT_EQ(log.records[1].message, "Asset `a b` not found; fallback to a b/index.html");
  EXPECT_EQ(log.records[2].message, "Asset `a b` not found; fallback to index.html");
  EXPECT_EQ(log.records[3].level, log::Level::error);
  EXPECT_EQ(log.records[3].message, "asset not found: a b");
}

TEST(AssetScheme, ACorruptAssetFallsThrough) {
  // The bytes of /broken.js do not decompress, so the lookup treats the key as missing and goes on
  // to the index. The type is then that of the page, although the address ends in .js.
  const testing::OwnedAssets owned(testing::Files{{"/index.html", "<p>index</p>"}}, {{"/broken.js", {0xFF, 0x00, 0xFF}, 3}});
  const AssetScheme scheme(owned.assets(), origin_only("null"));
  const auto response = get(scheme, "bridge://localhost/broken.js");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(body_of(response), "<p>index</p>");
  EXPECT_EQ(response.headers.get("Content-Type"), "text/html");

  // With the index damaged too, nothing is left to serve: the usual 500.
  const auto index = testing::brotli_compress("<p>index</p>");
  // The index loses the last byte of its stream, while 12 is the true length of "<p>index</p>".
  // The cut stream makes it fail, not the size.
  const testing::OwnedAssets damaged(testing::Files{},
                                     {{"/index.html", {index.begin(), index.end() - 1}, 12}, {"/broken.js", {0xFF}, 3}});
  const AssetScheme broken(damaged.assets(), origin_only("null"));
  const auto missing = get(broken, "bridge://localhost/broken.js");
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.headers.get("Content-Type"), "text/plain");
  EXPECT_EQ(body_of(missing), "asset not found: broken.js");
}

TEST(AssetScheme, HtmlIsServedAsUtf8WithReplacements) {
  const testing::OwnedAssets owned(testing::Files{{"/index.html", "<p>caf\xC3\xA9 \xFF</p>"}, {"/raw.bin", "\xFF"}});
  const AssetScheme scheme(owned.assets(), origin_only("null"));
  // In HTML the valid pair C3 A9 stays, and the lone FF becomes the three bytes of U+FFFD.
  EXPECT_EQ(body_of(get(scheme, "bridge://localhost/")), "<p>caf\xC3\xA9 \xEF\xBF\xBD</p>");
  EXPECT_EQ(body_of(get(scheme, "bridge://localhost/raw.bin")), "\xFF");  // other assets as they are
}

TEST(AssetScheme, HostileRequestPathsGetAnAnswer) {
  const AssetScheme scheme(builtin_assets(), origin_only(remote_origin));
  std::string many_segments = "bridge://localhost";
  for (int i = 0; i < 5000; ++i) many_segments += "/..";
  const std::string uris[] = {
      "bridge://localhost/" + std::string(1 << 20, 'a'),
      "bridge://localhost/" + std::string(1 << 20, '/'),
      many_segments,
      "bridge://localhost/../../../../etc/passwd",
      "bridge://localhost/..\\..\\Windows\\win.ini",
      "bridge://localhost/%2e%2e/%2e%2e/etc/passwd",
      "bridge://localhost/%C0%AF%FF%FE%ED%A0%80",
      std::string("bridge://localhost/a\0b", 22),
      "bridge://localhost/%00",
      "bridge://localhost/%",
      "bridge://",
  };
  for (const auto& uri : uris) {
    const auto response = get(scheme, uri);
    // Two of the addresses are over a mebibyte long, so the message shows just the first 80
    // characters.
    EXPECT_EQ(response.status, 200) << uri.substr(0, 80);
    EXPECT_EQ(body_of(response), builtin_text("/index.html")) << uri.substr(0, 80);
    EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), remote_origin);
  }
}

TEST(AssetScheme, TheBuiltinConfigurationSendsNoPolicy) {
  const AssetScheme scheme(builtin_assets(), origin_only(remote_origin));
  EXPECT_FALSE(get(scheme, "bridge://localhost/").headers.contains("Content-Security-Policy"));
}

TEST(AssetScheme, APolicyGetsFreshNoncesMatchingTheHeader) {
  const CspHash bundle{HashDirective::script_src, builtin_assets().hashes("/index.html").at(0).source};
  const testing::OwnedAssets owned(
      testing::Files{{"/index.html", R"(<!DOCTYPE html><script nonce="__BRIDGE_SCRIPT_NONCE__" src="/a.js"></script>)"},
       {"/a.js", "__BRIDGE_SCRIPT_NONCE__"}},
      {}, {bundle});
  // The random source below refers to this counter, so it is declared before the scheme and
  // outlives it. Its eight bytes differ, so a nonce built from them in the wrong order would not
  // match.
  std::uint64_t counter = 0x0123456789ABCDEF;
  AssetSchemeSettings settings{remote_origin, parse_content_policy("default-src 'self'"), false,
                                [&counter](std::span<std::uint8_t> out) -> Result<void> {
                                  ++counter;
                                  // Writes the lowest byte first: for a counter ending in CDF0 the
                                  // first byte is F0 and the second CD. The span may hold at most
                                  // eight bytes, since a shift by 64 or more is undefined for this
                                  // type.
                                  for (std::size_t i = 0; i < out.size(); ++i) out[i] = (counter >> (8 * i)) & 0xFF;
                                  return {};
                                }};
  const AssetScheme scheme(owned.assets(), std::move(settings));

  std::vector<std::string> nonces;
  for (int i = 0; i < 2; ++i) {
    const auto response = get(scheme, "bridge://localhost/");
    ASSERT_EQ(response.status, 200);
    ASSERT_EQ(response.headers.entries().size(), 3u);
    EXPECT_EQ(response.headers.entries()[0].first, "Access-Control-Allow-Origin");
    EXPECT_EQ(response.headers.entries()[1], (http::HeaderMap::Entry{"Content-Type", "text/html"}));
    EXPECT_EQ(response.headers.entries()[2].first, "Content-Security-Policy");
    std::smatch in_html;
    // The match refers into this string, so the body needs a name that outlives it.
    const std::string html = body_of(response);
    // Digits in this place show that the placeholder was replaced; 20 is the length of the largest
    // 64-bit number in decimal.
    ASSERT_TRUE(std::regex_search(html, in_html, std::regex(R"re(nonce="([0-9]{1,20})")re")));
    // The policy sets no script-src, so one is added: 'self', then the nonce, then the global
    // hash. The nonce must be the one in the page, since a browser compares the two.
    EXPECT_EQ(response.headers.entries()[2].second,
              "default-src 'self'; script-src 'self' 'nonce-" + in_html[1].str() + "' " + bundle.source);
    nonces.push_back(in_html[1]);
  }
  // The source counts up before it writes, so the first nonce is the start value plus one, in
  // decimal. The second is just required to differ, which leaves open how many numbers one answer
  // draws.
  EXPECT_EQ(nonces[0], std::to_string(0x0123456789ABCDF0));
  EXPECT_NE(nonces[0], nonces[1]);

  // Only HTML is policed.
  const auto script = get(scheme, "bridge://localhost/a.js");
  EXPECT_EQ(body_of(script), "__BRIDGE_SCRIPT_NONCE__");
  EXPECT_FALSE(script.headers.contains("Content-Security-Policy"));
}

TEST(AssetScheme, AFailingRandomSourceFailsTheRequestNotTheHost) {
  const testing::OwnedAssets owned(testing::Files{{"/index.html", R"(<script nonce="__BRIDGE_SCRIPT_NONCE__"></script>)"}});
  // The source reports an error, and the request that needed a nonce ends as a 500 with the
  // scheme's own text, not the word "unavailable".
  const AssetScheme scheme(owned.assets(),
                            {"null", parse_content_policy("default-src 'self'"), false,
                             [](std::span<std::uint8_t>) -> Result<void> { return make_error("unavailable"); }});
  const auto response = get(scheme, "bridge://localhost/");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(body_of(response), "failed to get random bytes");
  EXPECT_EQ(response.headers.get("Content-Type"), "text/plain");
  EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), "null");
}

TEST(AssetScheme, HandlerAnswersOnceAtOnce) {
  auto handler = make_asset_scheme_handler(builtin_assets(), origin_only(remote_origin));
  int answers = 0;
  http::Response answer;
  // The callback writes to locals by reference, which holds because the handler calls it before it
  // returns. The count would show a late or second call.
  handler({"GET", "bridge://localhost/bundler.svg", {}, {}}, [&](http::Response response) {
    ++answers;
    answer = std::move(response);
  });
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(answer.headers.get("Content-Type"), "image/svg+xml");
}

Url url_of(std::string scheme, std::optional<std::string> host = std::nullopt,
           std::optional<std::uint16_t> port = std::nullopt) {
  Url url;
  url.scheme = std::move(scheme);
  url.host = std::move(host);
  url.port = port;
  return url;
}

TEST(WindowOrigin, FollowsTheWindowsUrl) {
  // The https flag matters for custom schemes alone: "bridge" becomes http or https on
  // bridge.localhost, while an http or https URL keeps its own scheme, and its port if it has one.
  // "data", and a web URL whose host is absent or empty, give "null".
  struct Case {
    Url url;
    bool https;
    std::string origin;
  } cases[] = {
      {url_of("https", "app.corvanel.example"), false, "https://app.corvanel.example"},
      {url_of("http", "127.0.0.1", 8080), false, "http://127.0.0.1:8080"},
      {url_of("https", "[::1]", 8443), true, "https://[::1]:8443"},
      {url_of("http", "bridge.localhost"), false, "http://bridge.localhost"},
      {url_of("data"), false, "null"},
      {url_of("http"), false, "null"},
      {url_of("https", ""), false, "null"},
      {url_of("bridge", "localhost"), false, "http://bridge.localhost"},
      {url_of("bridge", "localhost"), true, "https://bridge.localhost"},
      {url_of("myapp"), false, "http://myapp.localhost"},
  };
  for (const auto& c : cases) EXPECT_EQ(window_origin(c.url, c.https), c.origin) << c.url.scheme;
}

}  // namespace
}  // namespace corvanel::content
