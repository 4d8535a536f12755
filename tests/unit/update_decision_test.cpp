// Whether an installation takes the update a feed offers: the manifest's
// fields, and the refusals in their order.
#include <gtest/gtest.h>

#include <string>

#include "support/p256_test_key.h"
#include "support/update_feeds.h"
#include "update/update_decision.h"
#include "update/update_manifest.h"

namespace corvanel::update {
namespace {

using test_support::P256TestKey;
using test_support::sample_manifest;
using test_support::signed_feed;
using test_support::with_member;

// The sample manifest's own expiry, as ReadsEveryMember confirms. The times in these tests are
// offsets from it, so the two must change together.
constexpr std::int64_t expiry = 2000000000;

// The result is dereferenced unchecked, so pass only texts that parse.
SemanticVersion version(std::string_view text) { return *parse_semantic_version(text); }

TEST(UpdateManifest, ReadsEveryMember) {
  json::Value manifest = with_member(sample_manifest(), "minimumVersion", "0.0.5");
  manifest = with_member(std::move(manifest), "rollout", 0.25);
  // A dotted name reaches into the nested object. The four leading digits and sixty ones make the
  // needed 64, and the zeros in front would show a digest text that drops them.
  manifest = with_member(std::move(manifest), "setup.sha256", "00ff" + std::string(60, '1'));
  manifest = with_member(std::move(manifest), "later", "members that later manifests add are left alone");
  auto read = read_update_manifest(json::write(manifest));
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read->platform, "windows-x64");
  EXPECT_EQ(read->version, version("0.1.1"));
  EXPECT_EQ(read->setup_url, "https://app.corvanel.example/app/updates/corvanel-setup-0.1.1.exe");
  EXPECT_EQ(read->setup_size, 1234u);
  EXPECT_EQ(digest_text(read->setup_sha256), "00ff" + std::string(60, '1'));
  EXPECT_EQ(read->expires, expiry);
  EXPECT_EQ(read->minimum_version, version("0.0.5"));
  EXPECT_EQ(read->rollout, 0.25);

  // Without the optional members the manifest still reads: no minimum version, and a rollout of
  // 1.0, which is everyone.
  auto bare = read_update_manifest(json::write(sample_manifest()));
  ASSERT_TRUE(bare.ok());
  EXPECT_FALSE(bare->minimum_version.has_value());
  EXPECT_EQ(bare->rollout, 1.0);
}

// Each row spoils one member of a good manifest, so the reason can come only from that member.
// Nested members are reported by their last name, such as "url" for setup.url.
TEST(UpdateManifest, RefusesAMalformedMemberByName) {
  const struct {
    const char* member;
    json::Value value;
    const char* reason;
  } refused[] = {
      {"platform", nullptr, "\"platform\" is not a text"},
      {"version", "0.1", "invalid version `0.1`: expected '.' before the patch number"},
      {"version", 11, "\"version\" is not a text"},
      {"setup", "https://x/", "\"setup\" is not an object"},
      {"setup.url", "http://app.corvanel.example/setup.exe", "the setup program's address is not an https address"},
      {"setup.url", nullptr, "\"url\" is not a text"},
      {"setup.size", 0, "the setup program's size is not 1 byte to 512 MiB"},
      {"setup.size", std::uint64_t{512ull * 1024 * 1024 + 1}, "the setup program's size is not 1 byte to 512 MiB"},
      {"setup.size", -1, "\"size\" is not a whole number of 0 or more"},
      {"setup.size", 12.5, "\"size\" is not a whole number of 0 or more"},
      {"setup.sha256", std::string(63, 'a'), "\"sha256\" is not 64 hex digits"},
      {"setup.sha256", std::string(63, 'a') + "g", "\"sha256\" is not 64 hex digits"},
      {"expires", "tomorrow", "\"expires\" is not a whole number of 0 or more"},
      {"expires", nullptr, "\"expires\" is not a whole number of 0 or more"},
      {"minimumVersion", "latest", "invalid version `latest`: expected the major number"},
      {"rollout", 1.5, "\"rollout\" is not a number from 0 to 1"},
      {"rollout", -0.1, "\"rollout\" is not a number from 0 to 1"},
      {"rollout", "all", "\"rollout\" is not a number from 0 to 1"},
  };
  // The size rows meet two different checks. -1 and 12.5 fail as whole numbers, while 0 and
  // 536870913, one byte over 512 MiB, are whole numbers outside the range.
  for (const auto& [member, value, reason] : refused) {
    auto read = read_update_manifest(json::write(with_member(sample_manifest(), member, value)));
    ASSERT_FALSE(read.ok()) << member;
    EXPECT_EQ(read.error().message, std::string(invalid_manifest_text) + reason) << member;
  }
  // An array is JSON but no manifest, and a lone brace is not JSON; both must come back as errors.
  EXPECT_FALSE(read_update_manifest("[]").ok());
  EXPECT_FALSE(read_update_manifest("{").ok());
}

class UpdateDecision : public testing::Test {
 protected:
  // By default the installed version is older than the sample's and the time is the last second
  // before expiry, so an unchanged sample manifest is taken.
  Result<UpdateManifest> decide(const json::Value& manifest, std::string_view installed = "0.1.0",
                                std::int64_t now = expiry - 1) {
    const SemanticVersion current = version(installed);
    // The identifier comes through a callback, which lets the tests count how often it is asked
    // for. Clearing id_ makes the callback fail.
    CheckContext context{key_.public_key(), "windows-x64", current, now, [this]() -> Result<InstallationId> {
                           ++ids_asked_;
                           if (!id_) return make_error("the profile cannot be written");
                           return *id_;
                         }};
    // Signed with the same key the context holds, so the signature passes and the result depends
    // on the later checks.
    return update_to_take(signed_feed(manifest, key_), context);
  }

  const P256TestKey key_;
  std::optional<InstallationId> id_ = InstallationId{};
  int ids_asked_ = 0;
};

TEST_F(UpdateDecision, TakesANewerVersionBeforeItsExpiry) {
  auto taken = decide(sample_manifest());
  ASSERT_TRUE(taken.ok()) << taken.error().message;
  EXPECT_EQ(taken->version, version("0.1.1"));
  EXPECT_EQ(ids_asked_, 0) << "a full rollout needs no identifier";
}

// Each row fails one check and passes those before it. For the minimum version, 0.1.1 is newer
// than 0.0.9 and not expired, so only the minimum can refuse it.
TEST_F(UpdateDecision, RefusesEachWithItsLine) {
  const struct {
    const char* what;
    json::Value manifest;
    const char* installed;
    std::int64_t now;
    const char* line;
  } refused[] = {
      {"the same version", sample_manifest(), "0.1.1", expiry - 1,
       "version 0.1.1 is not newer than the installed 0.1.1"},
      {"an older version", sample_manifest(), "0.2.0", expiry - 1,
       "version 0.1.1 is not newer than the installed 0.2.0"},
      {"the release's own pre-release installed is older", with_member(sample_manifest(), "version", "0.1.1-rc.1"),
       "0.1.1", expiry - 1, "version 0.1.1-rc.1 is not newer than the installed 0.1.1"},
      {"only build metadata newer", with_member(sample_manifest(), "version", "0.1.0+2"), "0.1.0", expiry - 1,
       "version 0.1.0+2 is not newer than the installed 0.1.0"},
      {"expired at this second", sample_manifest(), "0.1.0", expiry, "the manifest expired 0 seconds ago"},
      {"expired a day ago", sample_manifest(), "0.1.0", expiry + 86400, "the manifest expired 86400 seconds ago"},
      {"another platform", with_member(sample_manifest(), "platform", "windows-arm64"), "0.1.0", expiry - 1,
       "the manifest is for windows-arm64, not windows-x64"},
      {"too old to take it", with_member(sample_manifest(), "minimumVersion", "0.1.0"), "0.0.9", expiry - 1,
       "version 0.1.1 needs 0.1.0 or later installed, not 0.0.9"},
  };
  // The full line is compared, so a refusal by the wrong check fails the row too. Expiry is
  // exclusive: at the expiry second itself the manifest counts as expired, 0 seconds ago.
  for (const auto& [what, manifest, installed, now, line] : refused) {
    auto taken = decide(manifest, installed, now);
    ASSERT_FALSE(taken.ok()) << what;
    EXPECT_EQ(taken.error().message, line) << what;
  }
  // The installed version defaults to 0.1.0, equal to the minimum, so the bound is inclusive.
  EXPECT_TRUE(decide(with_member(sample_manifest(), "minimumVersion", "0.1.0")).ok()) << "the minimum itself";
}

// The signature comes first: an expired, older manifest under another key
// is refused for its key; and the rollout last, so that nothing draws an
// identifier for an update it would not take anyway.
TEST_F(UpdateDecision, ChecksInItsOrder) {
  const P256TestKey other;
  const SemanticVersion current = version("0.2.0");
  // The time is past the expiry and the installed 0.2.0 is newer than the offer, so three refusals
  // apply and the text shows which comes first.
  CheckContext context{key_.public_key(), "windows-x64", current, expiry + 1, [this]() -> Result<InstallationId> {
                         ++ids_asked_;
                         return InstallationId{};
                       }};
  auto taken = update_to_take(signed_feed(sample_manifest(), other), context);
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error().message, wrong_signature_text);

  // Now the key is right, and the expiry is reported ahead of the version that is not newer.
  auto expired = decide(with_member(sample_manifest(), "rollout", 0.5), "0.2.0", expiry + 1);
  ASSERT_FALSE(expired.ok());
  EXPECT_EQ(expired.error().message, "the manifest expired 1 seconds ago");
  // A rollout of 0.5 would need an identifier, but the earlier refusal ends the decision before
  // the callback runs.
  EXPECT_EQ(ids_asked_, 0);
}

// An installation takes the update when its place is below the share. A first byte of 0x80 is
// 128/256, or 0.5, so a share of 0.5 leaves it out and 0.51 takes it in. A share of 0 takes
// nobody, not even place 0, and 1.0 takes even the last place.
TEST_F(UpdateDecision, TheRolloutShareDecidesByTheInstallationsPlace) {
  InstallationId early{};  // place 0
  InstallationId middle{};
  middle[0] = 0x80;  // place 0.5
  InstallationId last{};
  last.fill(0xFF);  // place just below 1
  const struct {
    double share;
    InstallationId id;
    bool taken;
  } cases[] = {
      {0.0, early, false},  {0.5, early, true},  {0.5, middle, false},
      {0.51, middle, true}, {0.99, last, false}, {1.0, last, true},
  };
  for (const auto& [share, id, taken] : cases) {
    id_ = id;
    auto decided = decide(with_member(sample_manifest(), "rollout", share));
    EXPECT_EQ(decided.ok(), taken) << share << " at " << rollout_place(id);
    if (!taken) {
      EXPECT_EQ(decided.error().message,
                "version 0.1.1 is offered to " + json::format_double(share) + " of installations, not yet to this one");
    }
  }
  // With no identifier the place is unknown, and the update is refused with the callback's reason
  // rather than taken.
  id_.reset();
  auto no_id = decide(with_member(sample_manifest(), "rollout", 0.5));
  ASSERT_FALSE(no_id.ok());
  EXPECT_EQ(no_id.error().message,
            "cannot tell whether this installation is in the rollout: the profile cannot be written");
}

TEST(Rollout, KeepsTheIdentifierAsHex) {
  InstallationId id{};
  // Multiples of 17 repeat one hex digit, from 0x00 to 0xFF at index 15, so each byte differs and
  // a swapped order would show in the text.
  for (std::size_t at = 0; at < id.size(); ++at) id[at] = static_cast<std::uint8_t>(at * 17);
  const std::string text = installation_id_text(id);
  EXPECT_EQ(text, "00112233445566778899aabbccddeeff");
  EXPECT_EQ(read_installation_id(text), id);
  // 31 digits are one too few. Adding "z" restores the length of 32, so the second refusal is for
  // the character alone.
  EXPECT_FALSE(read_installation_id(text.substr(1)).has_value());
  EXPECT_FALSE(read_installation_id(text.substr(1) + "z").has_value());
}

}  // namespace
}  // namespace corvanel::update
