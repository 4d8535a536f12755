// A check's order on a recording system: what each outcome fetches, keeps
// and starts, and its one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/p256_test_key.h"
#include "support/update_feeds.h"
#include "update/update_check.h"

namespace corvanel::update {
namespace {

using test_support::P256TestKey;
using test_support::sample_manifest;
using test_support::signed_feed;
using test_support::with_member;

// The system, the setups it hands out and the log callback write to one record. Comparing the
// whole vector of calls therefore checks order and absence as well as presence.
struct Recorded {
  std::vector<std::string> calls;
  std::vector<std::string> lines;
};

class RecordingSetup final : public DownloadedSetup {
 public:
  // Size, digest and refusal are copied in when the setup is made. Later changes to the system's
  // fields do not reach a setup already handed out; only the record is shared, so it must outlive
  // the setup.
  RecordingSetup(Recorded& recorded, std::uint64_t size, system::Sha256Digest digest,
                 std::optional<std::string> refusal)
      : recorded_(recorded), size_(size), digest_(digest), refusal_(std::move(refusal)) {}
  std::uint64_t size() const override { return size_; }
  const system::Sha256Digest& sha256() const override { return digest_; }
  Result<void> check_publisher() override {
    // The call is recorded before the refusal is returned, so a refused publisher still shows as
    // asked, with no keep after it.
    recorded_.calls.push_back("check publisher");
    if (refusal_) return make_error(*refusal_);
    return {};
  }
  Result<void> keep_waiting(const std::string& name) override {
    recorded_.calls.push_back("keep " + name);
    return {};
  }

 private:
  Recorded& recorded_;
  std::uint64_t size_;
  system::Sha256Digest digest_;
  std::optional<std::string> refusal_;
};

// Serves one feed and one setup; the setup's size, digest and publisher
// are set by each test. The sample manifest names a digest of bytes 0xAA.
class RecordingSystem final : public UpdateSystem {
 public:
  explicit RecordingSystem(Recorded& recorded) : recorded_(recorded) { digest.fill(0xAA); }

  Result<std::string> fetch_feed(const std::string& url) override {
    recorded_.calls.push_back("fetch " + url);
    // An empty feed stands for a failed fetch. The check's own line must carry this message after
    // "cannot fetch the feed: ".
    if (!feed) return make_error("cannot reach app.corvanel.example: error 12007");
    return *feed;
  }
  Result<std::unique_ptr<DownloadedSetup>> download_setup(const std::string& url, std::uint64_t size) override {
    // The size recorded is the one the check asks for, while the setup reports setup_size. A setup
    // of 1233 bytes is therefore still recorded as a download of 1234.
    recorded_.calls.push_back("download " + url + " " + std::to_string(size));
    return std::unique_ptr<DownloadedSetup>(std::make_unique<RecordingSetup>(recorded_, setup_size, digest, refusal));
  }
  // This is 100000000 seconds before the sample manifest's expiry of 2000000000, so no test here
  // is refused for its date.
  std::int64_t now() override { return 1900000000; }
  Result<InstallationId> installation_id() override {
    // Recorded so that an unneeded request would break the expected lists. The sample manifest has
    // no rollout member and so counts as a full rollout, which asks for no identifier.
    recorded_.calls.push_back("installation id");
    return InstallationId{};
  }
  std::vector<std::string> waiting_setups() override { return waiting; }
  // The name is only recorded and stays in waiting. A second look at the list would thus show up
  // as repeated removals.
  void remove_waiting_setup(const std::string& name) override { recorded_.calls.push_back("remove " + name); }
  Result<void> start_waiting_setup(const std::string& name, const system::Sha256Digest& expected) override {
    // The digest handed over at the start is compared with the one the download had, and the
    // outcome becomes part of the recorded text.
    recorded_.calls.push_back("start " + name + (expected == digest ? " with its digest" : " with another digest"));
    return {};
  }

  std::optional<std::string> feed;
  std::uint64_t setup_size = 1234;
  system::Sha256Digest digest{};
  std::optional<std::string> refusal;
  std::vector<std::string> waiting;

 private:
  Recorded& recorded_;
};

constexpr char feed_url[] = "https://app.corvanel.example/app/updates/windows-x64.json";
// The recorded form of the sample manifest's download: its address, then its size.
constexpr char setup_download[] = "download https://app.corvanel.example/app/updates/corvanel-setup-0.1.1.exe 1234";

// Members are built in the order they are declared: the settings take the key's public half, and
// the check takes the system and the settings. Moving a member above one it uses would read it
// before it exists.
class UpdateCheckTest : public testing::Test {
 protected:
  UpdateCheckTest()
      : settings_{feed_url,
                  key_.public_key(),
                  "0.1.0",
                  "windows-x64",
                  std::chrono::seconds(0),
                  std::chrono::seconds(0),
                  std::chrono::seconds(0),
                  std::chrono::seconds(0)},
        system_(recorded_),
        check_(system_, settings_, *parse_semantic_version("0.1.0"),
               [this](std::string_view line) { recorded_.lines.emplace_back(line); }) {
    // The default feed is a good one that offers 0.1.1 to an installed 0.1.0. A test that needs
    // another outcome replaces it before calling run().
    system_.feed = signed_feed(sample_manifest(), key_);
  }

  const P256TestKey key_;
  const UpdateSettings settings_;
  Recorded recorded_;
  RecordingSystem system_;
  UpdateCheck check_;
};

TEST_F(UpdateCheckTest, KeepsAVerifiedSetupAndStartsItOnlyAtTheClose) {
  check_.run();
  // The publisher is asked only after the download, and the setup is kept only after the publisher
  // passes. Nothing is started yet.
  EXPECT_EQ(recorded_.calls, (std::vector<std::string>{std::string("fetch ") + feed_url, setup_download,
                                                       "check publisher", "keep corvanel-setup-0.1.1.exe"}));
  EXPECT_EQ(recorded_.lines, std::vector<std::string>{"version 0.1.1 is ready and installs when the program closes"});

  // Once a setup waits, later checks leave the feed alone.
  check_.run();
  // Still the four calls of the first run: not even the feed is fetched again.
  EXPECT_EQ(recorded_.calls.size(), 4u);

  check_.install_waiting();
  EXPECT_EQ(recorded_.calls.back(), "start corvanel-setup-0.1.1.exe with its digest");
  EXPECT_EQ(recorded_.lines.back(), "installing version 0.1.1 once the program has ended");
  check_.install_waiting();
  // Four calls from the first run and one start; the second install_waiting() adds none.
  EXPECT_EQ(recorded_.calls.size(), 5u) << "it starts once";
}

TEST_F(UpdateCheckTest, EachRefusalIsOneLineAndKeepsNothing) {
  const P256TestKey other;
  system::Sha256Digest other_digest{};
  // Each row changes one thing from the good case, and its calls end at the step that refuses. A
  // wrong size or digest stops before the publisher is asked.
  const struct {
    const char* what;
    std::optional<std::string> feed;
    std::uint64_t size;
    system::Sha256Digest digest;
    std::optional<std::string> refusal;
    std::vector<std::string> calls;
    std::string line;
  } cases[] = {
      {"no network",
       std::nullopt,
       1234,
       system_.digest,
       std::nullopt,
       {std::string("fetch ") + feed_url},
       "cannot fetch the feed: cannot reach app.corvanel.example: error 12007"},
      {"another key",
       signed_feed(sample_manifest(), other),
       1234,
       system_.digest,
       std::nullopt,
       {std::string("fetch ") + feed_url},
       "the manifest is not signed with the update key"},
      {"not newer",
       signed_feed(with_member(sample_manifest(), "version", "0.1.0"), key_),
       1234,
       system_.digest,
       std::nullopt,
       {std::string("fetch ") + feed_url},
       "version 0.1.0 is not newer than the installed 0.1.0"},
      {"a short setup",
       system_.feed,
       1233,
       system_.digest,
       std::nullopt,
       {std::string("fetch ") + feed_url, setup_download},
       "the setup program of 0.1.1 is 1233 bytes, not the manifest's 1234"},
      {"another digest",
       system_.feed,
       1234,
       other_digest,
       std::nullopt,
       {std::string("fetch ") + feed_url, setup_download},
       "the setup program of 0.1.1 does not have the manifest's SHA-256"},
      {"another publisher",
       system_.feed,
       1234,
       system_.digest,
       "it is signed by Someone Else, not by Corvanel",
       {std::string("fetch ") + feed_url, setup_download, "check publisher"},
       "the setup program of 0.1.1 is refused: it is signed by Someone Else, not by Corvanel"},
  };
  for (const auto& [what, feed, size, digest, refusal, calls, line] : cases) {
    // A fresh record, system and check for each row, so that calls and lines do not add up across
    // rows. The record comes first because the other two hold references to it.
    Recorded recorded;
    RecordingSystem system(recorded);
    system.feed = feed;
    system.setup_size = size;
    system.digest = digest;
    system.refusal = refusal;
    UpdateCheck check(system, settings_, *parse_semantic_version("0.1.0"),
                      [&](std::string_view logged) { recorded.lines.emplace_back(logged); });
    check.run();
    EXPECT_EQ(recorded.calls, calls) << what;
    EXPECT_EQ(recorded.lines, std::vector<std::string>{line}) << what;
    // A refused setup must not be left for the close, so this adds no call.
    check.install_waiting();
    EXPECT_EQ(recorded.calls, calls) << what << ": nothing to start";
  }
}

// What waits from earlier runs goes at the first check: a setup of the
// running version has installed, a newer one did not.
TEST_F(UpdateCheckTest, TheFirstCheckClearsWhatEarlierRunsLeft) {
  // With 0.1.0 running, the equal version is reported as installed, the older one goes without a
  // line, and the newer one is reported as not installed. The last two names carry no setup
  // version and are left alone.
  system_.waiting = {"corvanel-setup-0.1.0.exe", "corvanel-setup-0.0.9.exe", "corvanel-setup-0.2.0.exe",
                     "installation-id", "corvanel-setup-latest.exe"};
  // An offer of the running version ends the check at the feed, so the calls hold just the
  // removals and one fetch.
  system_.feed = signed_feed(with_member(sample_manifest(), "version", "0.1.0"), key_);
  check_.run();
  EXPECT_EQ(recorded_.calls,
            (std::vector<std::string>{"remove corvanel-setup-0.1.0.exe", "remove corvanel-setup-0.0.9.exe",
                                      "remove corvanel-setup-0.2.0.exe", std::string("fetch ") + feed_url}));
  EXPECT_EQ(recorded_.lines, (std::vector<std::string>{"version 0.1.0 is installed",
                                                       "version 0.2.0 was not installed; its setup program is removed",
                                                       "version 0.1.0 is not newer than the installed 0.1.0"}));
  // The system still lists all five names, so a lone fetch now shows that the check did not clear
  // again.
  recorded_.calls.clear();
  check_.run();
  EXPECT_EQ(recorded_.calls, std::vector<std::string>{std::string("fetch ") + feed_url}) << "only the first clears";
}

}  // namespace
}  // namespace corvanel::update
