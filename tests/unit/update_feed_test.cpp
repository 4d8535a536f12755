// The feed's signature, checked before anything of the manifest is read.
#include <gtest/gtest.h>

#include <string>

#include "common/json.h"
#include "support/p256_test_key.h"
#include "support/update_feeds.h"
#include "update/signed_feed.h"

namespace corvanel::update {
namespace {

using test_support::P256TestKey;

// The context is signed in front of the manifest but is not written into the feed, so the verifier
// has to put it there itself.
std::string signed_text(std::string_view manifest) { return std::string(signing_context) + std::string(manifest); }

std::string feed_of(std::string_view manifest, const system::P256Signature& signature) {
  return test_support::feed_file(manifest, signature);
}

TEST(UpdateFeed, TheKeysSignatureGivesTheManifestTextExactly) {
  const P256TestKey key;
  // Escapes in the string decode to the bytes that were signed.
  const std::string manifest = "{\"version\":\"0.1.1\",\"note\":\"caf\xc3\xa9 \\\" \\\\ \\n\"}";
  auto text = verified_manifest_text(feed_of(manifest, key.sign(signed_text(manifest))), key.public_key());
  ASSERT_TRUE(text.ok()) << text.error().message;
  EXPECT_EQ(*text, manifest);
}

// Every feed here is well formed, so each reaches the signature check, and all share one message
// whatever was wrong.
TEST(UpdateFeed, RefusesEverySignatureButTheKeysOverTheTextWithItsContext) {
  const P256TestKey key;
  const P256TestKey other;
  const std::string manifest = "{\"version\":\"0.1.1\"}";
  system::P256Signature flipped = key.sign(signed_text(manifest));
  // One changed bit in the second half of the 64 bytes is enough to be refused.
  flipped[40] ^= 0x01;
  const struct {
    const char* what;
    std::string feed;
  } refused[] = {
      {"another key", feed_of(manifest, other.sign(signed_text(manifest)))},
      {"a changed manifest", feed_of("{\"version\":\"9.1.1\"}", key.sign(signed_text(manifest)))},
      {"a changed signature", feed_of(manifest, flipped)},
      {"no signing context", feed_of(manifest, key.sign(manifest))},
      {"an all-zero signature", feed_of(manifest, system::P256Signature{})},
  };
  for (const auto& [what, feed] : refused) {
    auto text = verified_manifest_text(feed, key.public_key());
    ASSERT_FALSE(text.ok()) << what;
    EXPECT_EQ(text.error().message, wrong_signature_text) << what;
  }
}

TEST(UpdateFeed, AKeyThatIsNoPointOfTheCurveVerifiesNothing) {
  const P256TestKey key;
  const std::string manifest = "{}";
  system::P256PublicKey off_curve = key.public_key();
  // The signature is made with the unchanged key, so the altered last byte of the public key is
  // the only cause of failure.
  off_curve[63] ^= 0x01;
  EXPECT_FALSE(verified_manifest_text(feed_of(manifest, key.sign(signed_text(manifest))), off_curve).ok());
}

TEST(UpdateFeed, RefusesWhatIsNoSignedManifestWithAReason) {
  const P256TestKey key;
  // The right number of hex digits, so that rows about the manifest text do not fail on the
  // signature's form. Dropping two leaves 126; dropping one and adding "g" keeps 128 characters
  // with one that is not hex.
  const std::string digits(128, 'a');
  const std::pair<std::string, std::string> refused[] = {
      {"", "JSON"},
      {"[1]", "it is not an object"},
      {"{\"signature\":\"" + digits + "\"}", "it has no manifest text"},
      {"{\"manifest\":{},\"signature\":\"" + digits + "\"}", "it has no manifest text"},
      {"{\"manifest\":\"{}\"}", "its signature is not 128 hex digits"},
      {"{\"manifest\":\"{}\",\"signature\":\"" + digits.substr(2) + "\"}", "its signature is not 128 hex digits"},
      {"{\"manifest\":\"{}\",\"signature\":\"" + digits.substr(1) + "g\"}", "its signature is not 128 hex digits"},
  };
  for (const auto& [feed, reason] : refused) {
    auto text = verified_manifest_text(feed, key.public_key());
    ASSERT_FALSE(text.ok()) << feed;
    // Finding the prefix at position 0 means that the message starts with it.
    EXPECT_EQ(text.error().message.rfind(not_a_feed_text, 0), 0u) << text.error().message;
    // The empty feed fails in the JSON parser, whose own wording is not fixed here.
    if (reason != "JSON") {
      EXPECT_EQ(text.error().message, std::string(not_a_feed_text) + reason);
    }
  }
}

// The cap holds before parsing: 64 KiB passes, a byte more is refused.
TEST(UpdateFeed, TheSizeCapsEdge) {
  const P256TestKey key;
  std::string manifest = "{\"padding\":\"\"}";
  const std::string bare = feed_of(manifest, key.sign(signed_text(manifest)));
  // Position 12 lies between the quotes of the empty padding. Each x needs no escape and adds one
  // byte to the feed, and the signature's length is fixed, so the feed lands exactly on the cap.
  manifest.insert(12, max_feed_bytes - bare.size(), 'x');
  const std::string at_cap = feed_of(manifest, key.sign(signed_text(manifest)));
  ASSERT_EQ(at_cap.size(), max_feed_bytes);
  EXPECT_TRUE(verified_manifest_text(at_cap, key.public_key()).ok());
  manifest.insert(12, 1, 'x');
  // Signed anew over the longer text, so that only the size can refuse it.
  auto over = verified_manifest_text(feed_of(manifest, key.sign(signed_text(manifest))), key.public_key());
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, std::string(not_a_feed_text) + "it is larger than 64 KiB");
}

}  // namespace
}  // namespace corvanel::update
