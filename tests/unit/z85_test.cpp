/*
 * Checks the Z85 codec against published vectors and against input it must refuse. The vectors
 * come from a JSON file of z85 and hex pairs, and each is run in both directions. The refusals
 * cover wrong lengths, characters outside the alphabet and a group too large for 32 bits.
 */
#include "common/z85.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/json.h"

namespace corvanel {
namespace {

std::vector<std::uint8_t> from_hex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  // Reads two digits per byte; an odd last digit is left out.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

TEST(Z85, PublishedVectorsBothWays) {
  std::ifstream file(CORVANEL_TESTDATA "/z85-vectors.json");
  ASSERT_TRUE(file) << "missing test data";
  std::stringstream text;
  text << file.rdbuf();
  auto vectors = json::parse(text.str());
  ASSERT_TRUE(vectors.ok()) << vectors.error().message;
  // Guards against a file with few or no vectors, on which the loop would test little or nothing.
  ASSERT_GE(vectors->as_array().size(), 6u);
  for (const auto& vector : vectors->as_array()) {
    const std::string& z85_text = vector.find("z85")->as_string();
    const auto bytes = from_hex(vector.find("hex")->as_string());
    auto encoded = z85::encode(bytes);
    ASSERT_TRUE(encoded.ok());
    EXPECT_EQ(*encoded, z85_text);
    auto decoded = z85::decode(z85_text);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, bytes);
  }
}

TEST(Z85, RefusesMalformedInput) {
  const std::uint8_t three[3] = {1, 2, 3};
  EXPECT_FALSE(z85::encode(three).ok());
  EXPECT_FALSE(z85::decode("abcd").ok());       // not a multiple of 5
  EXPECT_FALSE(z85::decode("abc\"e").ok());     // outside the alphabet
  // The literal is split because \x would otherwise take the e as another hex digit.
  EXPECT_FALSE(z85::decode("abc\x80" "e").ok());
  EXPECT_FALSE(z85::decode("#####").ok());      // 85^5 - 1 does not fit 32 bits
  auto extremes = z85::decode("%nSc0");         // 0xFFFFFFFF, the largest group
  ASSERT_TRUE(extremes.ok());
  EXPECT_EQ(*extremes, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace corvanel
