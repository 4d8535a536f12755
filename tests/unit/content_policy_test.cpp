/*
 * Checks how policy text is split into directives and written back, and how nonces and hashes get
 * into a page and its header. The page tests hand html, a policy, a keep setting, hashes and a
 * random source to apply_content_policy and compare the html and header that come back. The random
 * source is a scripted one, so each nonce can be worked out beforehand from the bytes it was
 * given.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "content/content_policy.h"

namespace corvanel::content {
namespace {

// Hands out the given 8-byte blocks in turn.
RandomSource fixed_random(std::vector<std::array<std::uint8_t, 8>> blocks) {
  // The position sits behind a shared pointer, so copies of the returned source carry on from the
  // same block and the non-mutable lambda can still advance it.
  auto next = std::make_shared<std::size_t>(0);
  return [blocks = std::move(blocks), next](std::span<std::uint8_t> out) -> Result<void> {
    // After the last block it starts again at the first, so one block can serve several draws. The
    // list must hold at least one block, or the modulo divides by zero.
    const auto& block = blocks.at((*next)++ % blocks.size());
    std::memcpy(out.data(), block.data(), std::min(out.size(), block.size()));
    return {};
  };
}

const CspHash bundle_hash{HashDirective::script_src, "'sha256-Pj66pbZxuz8ivCweCbAmTRf6UETWa5yiJBtT/ruuSPc='"};

TEST(ContentPolicy, ParsesTextIntoDirectives) {
  using Directives = std::vector<CspDirective>;
  // Extra spaces and the empty part between the two semicolons vanish, while script-src stays as a
  // directive with no sources.
  EXPECT_EQ(parse_content_policy(" default-src 'self' ; img-src *  data:;;script-src").directives,
            (Directives{{"default-src", {"'self'"}}, {"img-src", {"*", "data:"}}, {"script-src", {}}}));
  // When a directive is repeated, the first one counts and the later one is dropped.
  EXPECT_EQ(parse_content_policy("default-src a; default-src b").directives, (Directives{{"default-src", {"a"}}}));
  EXPECT_TRUE(parse_content_policy("").directives.empty());
  EXPECT_EQ(write_content_policy({{{"default-src", {"'self'"}}, {"img-src", {"*", "data:"}}}}),
            "default-src 'self'; img-src * data:");
}

TEST(ContentPolicy, AddsSelfOneNonceAndTheBundleHashInThatOrder) {
  // The policy has no script-src, so one is appended after default-src and begins with 'self'.
  const auto page = apply_content_policy(
      R"(<script nonce="__BRIDGE_SCRIPT_NONCE__" src="/app.js"></script>)", parse_content_policy("default-src 'self'"),
      false, {bundle_hash}, fixed_random({{0x01, 0x02, 0, 0, 0, 0, 0, 0}}));
  ASSERT_TRUE(page) << page.error().message;
  // 8 bytes, little-endian, in decimal: 0x0201.
  EXPECT_EQ(page->html, R"(<script nonce="513" src="/app.js"></script>)");
  EXPECT_EQ(page->header,
            "default-src 'self'; script-src 'self' 'nonce-513' "
            "'sha256-Pj66pbZxuz8ivCweCbAmTRf6UETWa5yiJBtT/ruuSPc='");
}

TEST(ContentPolicy, NoncesAreUnsignedDecimalWithoutLeadingZeros) {
  // The last byte is the most significant: 0x80 there is 2^63, or 9223372036854775808, which a
  // signed conversion would print with a minus sign.
  struct Case {
    std::array<std::uint8_t, 8> bytes;
    std::string nonce;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, "0"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "18446744073709551615"},
      {{0, 0, 0, 0, 0, 0, 0, 0x80}, "9223372036854775808"},
      {{0x0A, 0, 0, 0, 0, 0, 0, 0}, "10"},
  };
  for (const auto& c : cases) {
    // The html is nothing but the placeholder, so the whole result must equal the nonce.
    const auto page = apply_content_policy("__BRIDGE_STYLE_NONCE__", parse_content_policy("default-src 'self'"), false, {},
                                           fixed_random({c.bytes}));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->html, c.nonce);
    EXPECT_EQ(page->header, "default-src 'self'; style-src 'self' 'nonce-" + c.nonce + "'");
  }
}

TEST(ContentPolicy, EachPlaceholderGetsItsOwnNonceInOrder) {
  const ContentSecurityPolicy policy{
      {{"script-src", {"'self'", "https://cdn.example"}}, {"style-src", {"'unsafe-inline'"}}}};
  // The hash names style_src as its directive, so it must end up there while bundle_hash goes to
  // script-src.
  const CspHash style_hash{HashDirective::style_src, "'sha256-style'"};
  const auto page = apply_content_policy(
      "__BRIDGE_SCRIPT_NONCE__ __BRIDGE_STYLE_NONCE__ __BRIDGE_SCRIPT_NONCE__", policy, false,
      {bundle_hash, style_hash},
      fixed_random({{1, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 0, 0, 0}}));
  ASSERT_TRUE(page);
  // Both script placeholders are filled before the style one, so they take blocks 1 and 2, and the
  // style placeholder between them gets 3.
  EXPECT_EQ(page->html, "1 3 2");
  // 'self' is not added twice; the map's own order and sources stay.
  EXPECT_EQ(page->header, "script-src 'self' https://cdn.example 'nonce-1' 'nonce-2' " + bundle_hash.source +
                              "; style-src 'unsafe-inline' 'self' 'nonce-3' 'sha256-style'");
}

TEST(ContentPolicy, KeepsWhatItIsToldToKeep) {
  const std::string html = "__BRIDGE_SCRIPT_NONCE__|__BRIDGE_STYLE_NONCE__";
  const auto policy = parse_content_policy("default-src 'self'");
  // With a single block each draw gives 7, however many draws came before.
  const auto random = fixed_random({{7, 0, 0, 0, 0, 0, 0, 0}});

  // Keeping everything leaves the header alone as well: even the bundle hash is not added.
  const auto all = apply_content_policy(html, policy, true, {bundle_hash}, random);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->html, html);
  EXPECT_EQ(all->header, "default-src 'self'");

  // Only script-src is named here, so its placeholder stays in the html while the style
  // placeholder still gets a nonce and a directive.
  const auto script_only = apply_content_policy(html, policy, std::vector<std::string>{"script-src"}, {}, random);
  ASSERT_TRUE(script_only);
  EXPECT_EQ(script_only->html, "__BRIDGE_SCRIPT_NONCE__|7");
  EXPECT_EQ(script_only->header, "default-src 'self'; style-src 'self' 'nonce-7'");
}

TEST(ContentPolicy, NothingToAddLeavesThePolicyAsItIs) {
  const auto page = apply_content_policy("<p>no placeholders</p>", parse_content_policy("default-src 'none'"), false, {},
                                         fixed_random({{1, 0, 0, 0, 0, 0, 0, 0}}));
  ASSERT_TRUE(page);
  // No 'self' and no empty script-src or style-src may appear when there is neither a nonce nor a
  // hash to carry.
  EXPECT_EQ(page->header, "default-src 'none'");
}

TEST(ContentPolicy, AFailingRandomSourceFailsThePage) {
  const RandomSource failing = [](std::span<std::uint8_t>) -> Result<void> { return make_error("no entropy"); };
  const auto page =
      apply_content_policy("__BRIDGE_SCRIPT_NONCE__", parse_content_policy("default-src 'self'"), false, {}, failing);
  ASSERT_FALSE(page);
  // The caller gets this fixed text; the source's own "no entropy" is not passed on.
  EXPECT_EQ(page.error().message, "failed to get random bytes");
  // Without a placeholder no random bytes are needed.
  EXPECT_TRUE(apply_content_policy("<p></p>", parse_content_policy("default-src 'self'"), false, {bundle_hash}, failing));
}

}  // namespace
}  // namespace corvanel::content
