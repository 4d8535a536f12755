#include "common/url_memo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvanel {
namespace {

// Whatever the memory holds, each answer is parse_url's: for texts seen
// again, for more texts than it keeps, and for texts that do not parse.
TEST(UrlMemo, AnswersAsParseUrlDoes) {
  std::vector<std::string> texts = {
      "https://app.corvanel.example", "http://bridge.localhost", "https://app.corvanel.example/app/index.html",
      "not a url",                    "HTTPS://App.Corvanel.Example:443/a/../b?q#f",
  };
  for (int i = 0; i < 6; ++i) texts.push_back("https://host" + std::to_string(i) + ".example/");
  for (int round = 0; round < 3; ++round) {
    for (const std::string& text : texts) {
      const Result<std::shared_ptr<const Url>> remembered = parse_url_remembered(text);
      const Result<Url> parsed = parse_url(text);
      ASSERT_EQ(remembered.ok(), parsed.ok()) << text;
      if (parsed.ok()) {
        EXPECT_EQ((*remembered)->href(), parsed->href()) << text;
        EXPECT_EQ((*remembered)->host, parsed->host) << text;
      } else {
        EXPECT_EQ(remembered.error().message, parsed.error().message) << text;
      }
    }
  }
}

}  // namespace
}  // namespace corvanel
