/*
 * Checks the steps that lead from a request address to the key of a stored file. request_path cuts
 * the address down to its path, asset_path trims and decodes a path, and asset_key turns one into
 * a key with a leading slash. The output of one step has the form that the next takes.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/asset_path.h"

namespace corvanel::content {
namespace {

TEST(ContentRequestPath, CutsQueryAndFragmentAndTheLocalPrefix) {
  // The cut at the first "?" or "#" comes before the search for a path: "?x=/y" leaves none,
  // although it holds a slash.
  struct Case {
    std::string uri;
    std::string path;
  } cases[] = {
      {"bridge://localhost/assets/index-BqZQHeuo.js?v=1#x", "/assets/index-BqZQHeuo.js"},
      {"bridge://localhost/a#frag?not-a-query", "/a"},
      {"bridge://localhost", ""},
      {"bridge://localhost/", "/"},
      {"bridge://localhost?x=/y", ""},
      // Anything outside the local origin serves the index.
      {"bridge://evil.example/secret.html", ""},
      {"ipc://localhost/greet", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(request_path(c.uri), c.path) << c.uri;
}

TEST(ContentAssetPath, DecodesAndNormalises) {
  // Slashes are trimmed before decoding, so the one that %2F yields survives at the front.
  struct Case {
    std::string request_path;
    std::string path;
  } cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/some/route/", "some/route"},
      {"//", ""},  // one "/" off the end, one off the front
      {"/%2Fassets%2Findex-zFZlUAyz.css", "/assets/index-zFZlUAyz.css"},
      {"/a%20b", "a b"},
      {"/%41%62", "Ab"},
      {"/100%", "100%"},      // an incomplete escape stays
      {"/%zz%4", "%zz%4"},
      {"/%C3%A9", "\xC3\xA9"},
      {"/%FF%C3", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // invalid UTF-8 becomes U+FFFD
      {"/%00x", std::string("\0x", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_path(c.request_path), c.path) << c.request_path;
}

TEST(ContentAssetKey, ReadsThePathAsAWindowsPath) {
  // Both kinds of slash separate segments, and empty and "." segments vanish. Since ".." stays,
  // "a/../../b" gives "/a/../../b" and not "/b".
  struct Case {
    std::string path;
    std::string key;
  } cases[] = {
      {"assets/index-BqZQHeuo.js", "/assets/index-BqZQHeuo.js"},
      {"/assets/index-BqZQHeuo.js", "/assets/index-BqZQHeuo.js"},
      {"index.html", "/index.html"},
      {"", "/"},
      {"/", "/"},
      {"a//b", "/a/b"},
      {"a\\b", "/a/b"},
      {"a/./b/.", "/a/b"},
      {"./a", "/a"},
      {"..", "/.."},  // ".." is kept, never resolved
      {"a/../../b", "/a/../../b"},
      {"..\\..\\Windows\\win.ini", "/../../Windows/win.ini"},
      {"a/b/", "/a/b"},
      {"C:/x", "/C:/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_key(c.path), c.key) << c.path;
}

}  // namespace
}  // namespace corvanel::content
