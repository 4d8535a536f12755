/*
 * Checks the life of an invoke key: bytes drawn from a random source, turned into Z85 text, then
 * compared with a presented text. Some tests use the default source, others pass their own to fix
 * the bytes or make it fail. The last test exercises the system's random fill directly.
 */
#include "bridge/invoke_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>

#include "common/z85.h"
#include "system/random.h"

namespace corvanel::bridge {
namespace {

TEST(InvokeKey, TwentyZ85CharactersFreshEachRun) {
  auto first = InvokeKey::generate();
  auto second = InvokeKey::generate();
  ASSERT_TRUE(first.ok()) << first.error().message;
  ASSERT_TRUE(second.ok()) << second.error().message;
  // Z85 writes four bytes as five characters, so 16 bytes give 16 / 4 * 5 = 20.
  EXPECT_EQ(first->text().size(), 20u);
  EXPECT_EQ(first->text().find_first_not_of(z85::alphabet), std::string::npos) << first->text();
  EXPECT_NE(first->text(), second->text());
  auto bytes = z85::decode(first->text());
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes->size(), 16u);
}

TEST(InvokeKey, EncodesExactlyTheSourceBytes) {
  // A counting source makes the key predictable, so its text can be compared with a direct
  // encoding of bytes 0 to 15.
  auto key = InvokeKey::generate([](std::span<std::uint8_t> out) -> Result<void> {
    EXPECT_EQ(out.size(), 16u);
    std::iota(out.begin(), out.end(), std::uint8_t{0});
    return {};
  });
  ASSERT_TRUE(key.ok());
  const std::array<std::uint8_t, 16> expected_bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_EQ(key->text(), z85::encode(expected_bytes).value());
}

TEST(InvokeKey, FailingSourceIsAnErrorValue) {
  auto key = InvokeKey::generate([](std::span<std::uint8_t>) -> Result<void> {
    return make_error("no entropy today");
  });
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error().message, "failed to generate the invoke key: no entropy today");
}

TEST(InvokeKey, MatchesOnlyTheExactText) {
  auto key = InvokeKey::generate().value();
  EXPECT_TRUE(key.matches(std::string(key.text())));
  // One character changed anywhere, in the words compared at once or in the
  // bytes after them.
  for (std::size_t i = 0; i < key.text().size(); ++i) {
    std::string other = key.text();
    // The substitute switches to 'b' where the key already has 'a'; otherwise that round would
    // compare equal texts.
    other[i] = other[i] == 'a' ? 'b' : 'a';
    EXPECT_FALSE(key.matches(other)) << i;
  }
  EXPECT_FALSE(key.matches(key.text().substr(0, 19)));
  EXPECT_FALSE(key.matches(key.text() + "x"));
  EXPECT_FALSE(key.matches(""));
}

TEST(InvokeKey, ShortTextsAreComparedWhole) {
  EXPECT_TRUE(keys_equal("abc", "abc"));
  EXPECT_FALSE(keys_equal("abc", "abd"));
  EXPECT_FALSE(keys_equal("abc", "xbc"));
  EXPECT_TRUE(keys_equal("", ""));
}

TEST(SystemRandom, FillsLargeRequestsCompletely) {
  // getrandom may return short for requests above 256 bytes; the loop must
  // fill the tail too.
  std::vector<std::uint8_t> buffer(1 << 20, 0);
  ASSERT_TRUE(system::fill_random(buffer).ok());
  // The buffer starts as zeros, so an unfilled tail would count 4096. Random bytes give about 4096
  // / 256 = 16, well below the bound of 64.
  const auto tail_zeros = std::count(buffer.end() - 4096, buffer.end(), std::uint8_t{0});
  EXPECT_LT(tail_zeros, 64);
  EXPECT_TRUE(system::fill_random({}).ok());
}

}  // namespace
}  // namespace corvanel::bridge
