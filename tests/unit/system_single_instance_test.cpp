#include "system/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace corvanel::system {
namespace {

using Clock = std::chrono::steady_clock;
using Outcome = InstanceClaim::Outcome;

// A key of this test's own: a fresh folder (where Linux puts the socket)
// and an identifier no other run uses (what Windows keys by).
struct ScratchKey {
  std::filesystem::path root;
  InstanceKey key;
  explicit ScratchKey(const std::string& name) {
    const auto seed = std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    root = std::filesystem::temp_directory_path() / ("corvanel-instance-" + seed + "-" + name);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    key = {"com.corvanel.test-" + seed + "-" + name, root.string()};
  }
  ~ScratchKey() { std::filesystem::remove_all(root); }
};

Result<InstanceClaim> claim_within(const InstanceKey& key, std::chrono::milliseconds time) {
  return claim_instance(key, Clock::now() + time);
}

// A later start is another process: its claim is made on a thread of its
// own (a Windows mutex is taken again by the thread that holds it).
Result<InstanceClaim> later_claim_within(const InstanceKey& key, std::chrono::milliseconds time) {
  std::optional<Result<InstanceClaim>> claim;
  std::thread([&] { claim.emplace(claim_within(key, time)); }).join();
  return std::move(*claim);
}

TEST(SingleInstance, LaterStartsAreAnsweredByTheServedLockAndNoneAfterItGoes) {
  const ScratchKey scratch("served");
  auto first = claim_within(scratch.key, std::chrono::seconds(3));
  ASSERT_TRUE(first.ok()) << first.error().message;
  ASSERT_EQ(first->outcome, Outcome::first);
  ASSERT_NE(first->lock, nullptr);
  std::atomic<int> requests = 0;
  first->lock->serve([&](InstanceLock::Answer answer) {
    ++requests;
    answer();
  });
  for (int start = 0; start < 2; ++start) {
    auto later = later_claim_within(scratch.key, std::chrono::seconds(3));
    ASSERT_TRUE(later.ok()) << later.error().message;
    EXPECT_EQ(later->outcome, Outcome::answered);
    EXPECT_EQ(later->lock, nullptr);
  }
  EXPECT_EQ(requests, 2);
  first->lock.reset();
  auto next = claim_within(scratch.key, std::chrono::seconds(3));
  ASSERT_TRUE(next.ok()) << next.error().message;
  EXPECT_EQ(next->outcome, Outcome::first) << "the lock is given up with its owner";
}

TEST(SingleInstance, AnOwnerThatDoesNotAnswerIsToldApartFromOneThatCloses) {
  struct Case {
    const char* name;
    bool serve;           // false: the owner never takes requests
    bool drop_answer;     // the owner takes the request and drops it
    Outcome outcome;
  };
  const Case cases[] = {
      {"never served", false, false, Outcome::silent},
      {"answer never given", true, false, Outcome::silent},
      {"answer dropped", true, true, Outcome::closed},
  };
  for (const auto& c : cases) {
    const ScratchKey scratch(std::string("unanswered-") + (c.serve ? "s" : "n") + (c.drop_answer ? "d" : "k"));
    // Touched by the lock's one thread only, and gone after it (declared
    // before the lock, which joins its thread as it goes).
    std::vector<InstanceLock::Answer> kept;
    auto first = claim_within(scratch.key, std::chrono::seconds(3));
    ASSERT_TRUE(first.ok()) << c.name << ": " << first.error().message;
    if (c.serve) {
      first->lock->serve([&kept, drop = c.drop_answer](InstanceLock::Answer answer) {
        if (!drop) kept.push_back(std::move(answer));
      });
    }
    const auto started = Clock::now();
    auto later = later_claim_within(scratch.key, std::chrono::milliseconds(400));
    const auto took = Clock::now() - started;
    ASSERT_TRUE(later.ok()) << c.name << ": " << later.error().message;
    EXPECT_EQ(later->outcome, c.outcome) << c.name;
    if (c.outcome == Outcome::silent) {
      EXPECT_GE(took, std::chrono::milliseconds(350)) << c.name;
    }
    EXPECT_LT(took, std::chrono::seconds(2)) << c.name;
  }
}

TEST(SingleInstance, OfStartsThatRaceExactlyOneTakesTheLock) {
  const ScratchKey scratch("race");
  constexpr int starts = 4;
  std::latch ready(starts), done(starts);
  std::vector<Outcome> outcomes(starts);
  std::vector<std::string> errors(starts);
  std::vector<std::thread> threads;
  for (int i = 0; i < starts; ++i) {
    threads.emplace_back([&, i] {
      ready.arrive_and_wait();
      auto claim = claim_within(scratch.key, std::chrono::seconds(5));
      if (!claim) {
        errors[i] = claim.error().message;
        done.arrive_and_wait();
        return;
      }
      outcomes[i] = claim->outcome;
      if (claim->lock) claim->lock->serve([](InstanceLock::Answer answer) { answer(); });
      // Held until every start has its answer; given up on the thread that
      // took it, as a mutex must be.
      done.arrive_and_wait();
    });
  }
  for (auto& thread : threads) thread.join();
  std::map<Outcome, int> counts;
  for (int i = 0; i < starts; ++i) {
    EXPECT_EQ(errors[i], "");
    ++counts[outcomes[i]];
  }
  EXPECT_EQ(counts[Outcome::first], 1);
  EXPECT_EQ(counts[Outcome::answered], starts - 1);
}

// Linux only (CORVANEL_UNIT_TESTS_NOT_ON_WINDOWS): Windows keys by the user
// and has no folder.
TEST(SingleInstance, TheSocketFollowsTheRuntimeFolderRules) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    std::optional<std::string> profile;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"runtime folder", {{"XDG_RUNTIME_DIR", "/run/user/1000"}}, "/home/u/.local/share/id", "/run/user/1000"},
      {"relative runtime folder", {{"XDG_RUNTIME_DIR", "run"}}, "/home/u/.local/share/id", "/home/u/.local/share/id"},
      {"no runtime folder", {}, "/home/u/.local/share/id", "/home/u/.local/share/id"},
      {"neither", {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const Environment environment = [&](std::string_view name) -> std::optional<std::string> {
      auto found = c.variables.find(std::string(name));
      if (found == c.variables.end()) return std::nullopt;
      return found->second;
    };
    const auto key = instance_key("com.corvanel.app", environment, c.profile);
    EXPECT_EQ(key ? std::optional(key->folder) : std::nullopt, c.folder) << c.name;
    if (key) {
      EXPECT_EQ(key->identifier, "com.corvanel.app") << c.name;
    }
  }
}

}  // namespace
}  // namespace corvanel::system
