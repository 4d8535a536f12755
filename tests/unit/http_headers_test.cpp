/*
 * Checks that HeaderMap works as an ordered list of name and value pairs, where lookup ignores
 * case, append keeps duplicates and set leaves one entry for its name. lines_of flattens the
 * entries to text, so one comparison covers order, spelling and values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/http.h"

namespace corvanel::http {
namespace {

std::vector<std::string> lines_of(const HeaderMap& headers) {
  std::vector<std::string> lines;
  for (const auto& [name, value] : headers.entries()) lines.push_back(std::string(name) + ": " + std::string(value));
  return lines;
}

TEST(HeaderMap, KeepsOrderAndDuplicatesAndSetReplacesEveryEntryOfTheName) {
  HeaderMap headers;
  headers.append("Accept", "a");
  headers.append("Access-Control-Allow-Origin", "https://app.corvanel.example");
  headers.append("accept", "");
  // Two entries match; the first one wins, so the later empty value is not returned.
  EXPECT_EQ(headers.get("ACCEPT"), "a");
  EXPECT_EQ(headers.get("access-control-allow-origin"), "https://app.corvanel.example");
  EXPECT_FALSE(headers.get("Accept-Language"));
  EXPECT_EQ(lines_of(headers),
            (std::vector<std::string>{"Accept: a", "Access-Control-Allow-Origin: https://app.corvanel.example", "accept: "}));

  // Both accept entries go, and the new one follows Access-Control-Allow-Origin instead of taking
  // the old first place.
  headers.set("ACCEPT", "b");
  headers.set("Content-Type", "application/json");
  EXPECT_EQ(lines_of(headers), (std::vector<std::string>{"Access-Control-Allow-Origin: https://app.corvanel.example",
                                                         "ACCEPT: b", "Content-Type: application/json"}));
  EXPECT_EQ(headers.entries().size(), 3u);
  EXPECT_EQ(headers.entries()[1], (HeaderMap::Entry{"ACCEPT", "b"}));

  // A copy, and a map moved from the original, read as the original did.
  const HeaderMap copy = headers;
  const HeaderMap moved = std::move(headers);
  EXPECT_EQ(lines_of(copy), lines_of(moved));
}

}  // namespace
}  // namespace corvanel::http
