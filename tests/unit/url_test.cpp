/*
 * Tests the URL parser and the percent coding that goes with it. The parser runs against the web
 * platform test data, read from a JSON file, then against hand-written URLs, refusals with their
 * exact messages, broken UTF-8 and generated byte strings. Small helpers rebuild the JavaScript
 * getters from the fields of a parsed Url to compare them with the data. A repeated check is the
 * round trip: the href of a parsed URL has to parse to an equal URL.
 */
#include "common/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "common/json.h"
#include "common/percent_encoding.h"

namespace corvanel {
namespace {

// A file that cannot be opened gives an empty string and no error; the caller sees it when it
// parses the text.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The URL parts as the test data spells them (the JavaScript URL getters).
std::string protocol_of(const Url& url) { return url.scheme + ":"; }
std::string port_of(const Url& url) { return url.port ? std::to_string(*url.port) : ""; }
std::string host_of(const Url& url) {
  if (!url.host) return "";
  return url.port ? *url.host + ":" + port_of(url) : *url.host;
}
// A missing and an empty query both read as an empty string, as in the JavaScript getter, though
// their hrefs differ by a question mark.
std::string search_of(const Url& url) { return url.query && !url.query->empty() ? "?" + *url.query : ""; }
std::string hash_of(const Url& url) { return url.fragment && !url.fragment->empty() ? "#" + *url.fragment : ""; }

// Looks at the whole input, not the host alone; skip_reason pairs it with the parser's own error,
// which is about the host.
bool has_non_ascii(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
    // An escaped byte above 0x7F decodes to non-ASCII in a host.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::string_view("89abcdefABCDEF").find(text[i + 1]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// Cases we do not support, each with its reason. Nothing else is skipped.
std::optional<std::string> skip_reason(std::string_view input, const Result<Url>& parsed, bool expect_failure) {
  // Hosts of special URLs with non-ASCII characters need the IDNA mapping
  // tables (case folding, normalization, ignored characters, Punycode), which
  // we deliberately do not carry: such hosts are refused with a named error.
  // A case that must fail anyway is not skipped: refusing it is right.
  if (!expect_failure && !parsed.ok() && parsed.error().message == url_error::idna_unsupported &&
      has_non_ascii(input)) {
    return "idna-mapping";
  }
  return std::nullopt;
}

TEST(UrlTestData, EverySupportedCaseMatches) {
  const std::string text = read_file(CORVANEL_TESTDATA "/wpt-url/urltestdata.json");
  auto document = json::parse(text);
  ASSERT_TRUE(document.ok()) << document.error().message;
  ASSERT_TRUE(document->is_array());

  int passed = 0, skipped = 0;
  for (const json::Value& entry : document->as_array()) {
    if (!entry.is_object()) continue;  // comments between the cases
    const std::string& input = entry.find("input")->as_string();
    const json::Value* base_text = entry.find("base");
    const json::Value* failure = entry.find("failure");
    const bool expect_failure = failure && failure->as_bool();
    std::string label = "input \"" + input + "\"";

    std::optional<Url> base;
    // Stands when the base itself fails to parse. That counts as a pass for a case that must fail
    // and as a failure for the others.
    Result<Url> parsed = make_error("base did not parse");
    if (base_text && base_text->is_string()) {
      label += " base \"" + base_text->as_string() + "\"";
      auto parsed_base = parse_url(base_text->as_string());
      if (parsed_base) {
        base = *parsed_base;
        parsed = parse_url(input, &*base);
      }
    } else {
      parsed = parse_url(input);
    }

    if (auto reason = skip_reason(input, parsed, expect_failure)) {
      ++skipped;
      std::cout << "[ url data ] skipped (" << *reason << "): " << label << "\n";
      continue;
    }
    if (expect_failure) {
      // The message is built only if the expectation fails, which is when parsed holds a Url to
      // print.
      EXPECT_FALSE(parsed.ok()) << label << " parsed as " << parsed->href();
      if (!parsed.ok()) ++passed;
      continue;
    }
    if (!parsed.ok()) {
      ADD_FAILURE() << label << " failed: " << parsed.error().message;
      continue;
    }
    const Url& url = *parsed;
    bool all_match = true;
    auto check = [&](const char* key, const std::string& actual) {
      const json::Value* expected = entry.find(key);
      if (!expected) return;
      EXPECT_EQ(actual, expected->as_string()) << key << " of " << label;
      // EXPECT_EQ lets the test go on, so the flag carries a mismatch on to the count, and a case
      // with several wrong parts is still one case.
      all_match = all_match && actual == expected->as_string();
    };
    check("href", url.href());
    check("protocol", protocol_of(url));
    check("username", url.username);
    check("password", url.password);
    check("host", host_of(url));
    check("hostname", url.host.value_or(""));
    check("port", port_of(url));
    check("pathname", url.path);
    check("search", search_of(url));
    check("hash", hash_of(url));
    check("origin", url.origin());
    if (all_match) ++passed;
  }
  std::cout << "[ url data ] " << passed << " cases passed, " << skipped << " skipped (idna-mapping)\n";
  EXPECT_GT(passed, 0);
}

// The URLs the host itself builds and reads.
TEST(Url, HostCases) {
  struct Case {
    const char* input;
    const char* base;
    const char* href;
    const char* origin;
    // host_name() gives IPv6 hosts without brackets, [::1] as ::1, and an empty string when there
    // is no host.
    const char* host_name;
    // Set when the URL names a port other than its scheme's default. port_or_default falls back to
    // that default, such as 80 for http, and stays unset when the scheme has none either.
    std::optional<std::uint16_t> port;
    std::optional<std::uint16_t> port_or_default;
  };
  // Some worked rows: port 0443 reads as 443, the https default, and is dropped. In
  // /../%2e%2E/a/./b/%2e/../c the escaped dots count as dots, the first two steps up stop at the
  // root and the last removes b, leaving /a/c. In 0x7f.1 the hex part is 127 and the last part
  // fills the remaining three bytes, giving 127.0.0.1.
  const Case cases[] = {
      {"https://x.example:443/app", nullptr, "https://x.example/app", "https://x.example", "x.example",
       std::nullopt, 443},
      {"HTTPS://X.Example:0443/app", nullptr, "https://x.example/app", "https://x.example", "x.example",
       std::nullopt, 443},
      {"http://bridge.localhost/index.html", nullptr, "http://bridge.localhost/index.html",
       "http://bridge.localhost", "bridge.localhost", std::nullopt, 80},
      {"http://ipc.localhost/plugin%3Aevent%7Clisten", nullptr, "http://ipc.localhost/plugin%3Aevent%7Clisten",
       "http://ipc.localhost", "ipc.localhost", std::nullopt, 80},
      {"http://[::1]:8080/", nullptr, "http://[::1]:8080/", "http://[::1]:8080", "::1", 8080, 8080},
      {"socks5://127.0.0.1:1080", nullptr, "socks5://127.0.0.1:1080", "null", "127.0.0.1", 1080, 1080},
      {"bridge://localhost/a", nullptr, "bridge://localhost/a", "null", "localhost", std::nullopt, std::nullopt},
      {"app://host", nullptr, "app://host", "null", "host", std::nullopt, std::nullopt},
      {"index.html", "http://bridge.localhost/", "http://bridge.localhost/index.html", "http://bridge.localhost",
       "bridge.localhost", std::nullopt, 80},
      {"assets/x.js?v=1#y", "http://bridge.localhost/a/b", "http://bridge.localhost/a/assets/x.js?v=1#y",
       "http://bridge.localhost", "bridge.localhost", std::nullopt, 80},
      {"/../%2e%2E/a/./b/%2e/../c", "http://h/", "http://h/a/c", "http://h", "h", std::nullopt, 80},
      {"http://0x7f.1/", nullptr, "http://127.0.0.1/", "http://127.0.0.1", "127.0.0.1", std::nullopt, 80},
      {"mailto:someone@x.example", nullptr, "mailto:someone@x.example", "null", "", std::nullopt, std::nullopt},
      {"data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg'/>", nullptr,
       "data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg'/>", "null", "", std::nullopt, std::nullopt},
      {"file:///C|/dir/../x", nullptr, "file:///C:/x", "null", "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<Url> base;
    if (c.base) base = parse_url(c.base).value();
    auto url = parse_url(c.input, base ? &*base : nullptr);
    ASSERT_TRUE(url.ok()) << c.input << ": " << url.error().message;
    EXPECT_EQ(url->href(), c.href) << c.input;
    EXPECT_EQ(url->origin(), c.origin) << c.input;
    EXPECT_EQ(url->host_name(), c.host_name) << c.input;
    EXPECT_EQ(url->port, c.port) << c.input;
    EXPECT_EQ(url->port_or_default(), c.port_or_default) << c.input;
    // A serialized URL parses back to itself.
    auto again = parse_url(url->href());
    ASSERT_TRUE(again.ok()) << url->href();
    EXPECT_EQ(*again, *url) << c.input;
  }
}

TEST(Url, RefusesWithANamedError) {
  struct Case {
    const char* input;
    std::string_view error;
  };
  // The host with raw non-ASCII bytes is written as two literals because the c after \xBC would
  // otherwise be read as part of the hex escape. 256 is one above an IPv4 byte, 65536 one above
  // the highest port, and the o in 8o is a letter.
  const Case cases[] = {
      {"index.html", url_error::relative_without_base},
      {"", url_error::relative_without_base},
      {"//bridge.localhost/", url_error::relative_without_base},
      {"https://b\xC3\xBC" "cher.example/", url_error::idna_unsupported},
      {"https://b%C3%BCcher.example/", url_error::idna_unsupported},
      {"http://a b/", "invalid host: forbidden character in \"a b\""},
      {"http://[::1/", "invalid IPv6 address \"[::1\": missing ']'"},
      {"http://1.2.3.256/", "invalid IPv4 address \"1.2.3.256\""},
      {"http://h:65536/", "port out of range: 65536"},
      {"http://h:8o/", "invalid port: 8o"},
      {"http://user@/", "missing host"},
      {"http://xn--z.example/", "invalid host: malformed Punycode label \"xn--z\""},
      {"http://a.xn--a_b/", "invalid host: malformed Punycode label \"xn--a_b\""},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.input);
    ASSERT_FALSE(url.ok()) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error().message, c.error) << c.input;
  }
  // A base with an opaque path cannot resolve a relative reference.
  auto opaque = parse_url("mailto:x@y.example").value();
  EXPECT_FALSE(parse_url("a", &opaque).ok());
  // A bare fragment does resolve against such a base: it is added to the unchanged path.
  EXPECT_EQ(parse_url("#top", &opaque)->href(), "mailto:x@y.example#top");
}

TEST(Url, InvalidUtf8IsReadAsReplacementCharacters) {
  // A lone continuation byte, a truncated three-byte sequence, an encoded
  // surrogate and a byte that never appears in UTF-8.
  auto url = parse_url("http://h/\x80|\xE2\x82|\xED\xA0\x80|\xFF?\xC3");
  ASSERT_TRUE(url.ok()) << url.error().message;
  // EF BF BD is the replacement character in UTF-8. The lone byte gives one, the truncated
  // sequence one for both of its bytes, the surrogate one for each of its three, and FF one.
  EXPECT_EQ(url->path, "/%EF%BF%BD|%EF%BF%BD|%EF%BF%BD%EF%BF%BD%EF%BF%BD|%EF%BF%BD");
  EXPECT_EQ(url->query, "%EF%BF%BD");
  // Bytes are read as text before tabs and newlines are dropped: one inside a
  // sequence breaks it, one between sequences does not.
  EXPECT_EQ(parse_url("http://h/\xE2\t\x82\xAC")->path, "/%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(parse_url("http://h/\xE2\x82\xAC\n\xE2\x82\xAC")->path, "/%E2%82%AC%E2%82%AC");
}

// Inputs of URL-significant bytes from a fixed seed: none may crash the
// parser, and whatever parses must read back unchanged from its own href.
TEST(Url, GeneratedInputsParseBackToThemselves) {
  const std::string alphabet = "aZ09:/\\?#@[].%2eEf|C ^\t\x01\x7f\xc3\xa9\xff";
  const char* schemes[] = {"", "http:", "file:", "sc:", "https://", "ws:", "file://", "sc://"};
  // The sequence of mt19937 is fixed by the standard, and plain remainders stand in for the
  // library's distributions, whose results may differ between implementations; a failing input
  // thus comes back on the next run.
  std::mt19937 random(20261215);
  int parsed = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string input = schemes[random() % std::size(schemes)];
    const std::size_t length = random() % 16;
    for (std::size_t k = 0; k < length; ++k) input.push_back(alphabet[random() % alphabet.size()]);
    auto url = parse_url(input);
    if (!url) continue;
    ++parsed;
    auto again = parse_url(url->href());
    ASSERT_TRUE(again.ok()) << "\"" << input << "\" gave " << url->href() << ": " << again.error().message;
    EXPECT_EQ(again->href(), url->href()) << "\"" << input << "\"";
    EXPECT_EQ(*again, *url) << "\"" << input << "\"";
  }
  // Guards against a parser that refuses nearly everything, which would leave the loop with little
  // to compare.
  EXPECT_GT(parsed, 1000);
}

TEST(PercentDecode, DecodesValidEscapesOnlyAndKeepsBytes) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // An escape needs two hex digits, so %zz and a final %4 stay as they are. In %%41 the first
  // percent sign is kept and the scan goes on at the next byte, where %41 gives A. The plus sign
  // is not a space here. The text with a NUL takes an explicit length, since a C string would end
  // at it.
  const Case cases[] = {
      {"plugin%3Aevent%7Clisten", "plugin:event|listen"},
      {"%41%zz%4", "A%zz%4"},
      {"%%41", "%A"},
      {"a+b%20c", "a+b c"},
      {"%00%ff%C3%A9", std::string("\x00\xff\xc3\xa9", 4)},
      {"%", "%"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.input), c.expected) << c.input;
}

TEST(PercentEncode, SetsNestAsUrlsNeed) {
  // Holds the characters on which the sets differ. The percent sign stays as it is in all six
  // results, so text that is already escaped is not escaped twice.
  const std::string all = " \"#'<>?^`{}/:;=@[\\]|%~\x1f\x7f\xc3\xa9";
  EXPECT_EQ(percent_encode(all, PercentEncodeSet::c0_control), " \"#'<>?^`{}/:;=@[\\]|%~%1F%7F%C3%A9");
  EXPECT_EQ(percent_encode(all, PercentEncodeSet::fragment), "%20%22#'%3C%3E?^%60{}/:;=@[\\]|%~%1F%7F%C3%A9");
  // Query escapes # but not the backtick, so it does not contain the fragment set.
  EXPECT_EQ(percent_encode(all, PercentEncodeSet::query), "%20%22%23'%3C%3E?^`{}/:;=@[\\]|%~%1F%7F%C3%A9");
  EXPECT_EQ(percent_encode(all, PercentEncodeSet::special_query),
            "%20%22%23%27%3C%3E?^`{}/:;=@[\\]|%~%1F%7F%C3%A9");
  EXPECT_EQ(percent_encode(all, PercentEncodeSet::path), "%20%22%23'%3C%3E%3F%5E%60%7B%7D/:;=@[\\]|%~%1F%7F%C3%A9");
  EXPECT_EQ(percent_encode(all, PercentEncodeSet::userinfo),
            "%20%22%23'%3C%3E%3F%5E%60%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C%~%1F%7F%C3%A9");
}

}  // namespace
}  // namespace corvanel
