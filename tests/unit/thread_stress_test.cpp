// The queues and tables that commands, workers and the loop thread share,
// used from many threads at once. Every tree checks the counts; the thread
// sanitizer tree (tsan preset) runs these to find the races.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/channel.h"
#include "bridge/events/event_router.h"
#include "bridge/invoke.h"
#include "system/task_pool.h"

namespace corvanel::bridge {
namespace {

void join_all(std::vector<std::thread>& threads) {
  for (auto& thread : threads) thread.join();
}

TEST(ThreadStress, ChannelQueueFilledAndFetchedFromManyThreads) {
  // Producers push bodies for two web views while fetchers take them: each
  // body is taken once, by its own web view, with its own content.
  ChannelDataQueue queue;
  constexpr int producers = 3;
  constexpr int per_producer = 400;
  struct Pushed {
    std::uint32_t id;
    std::string label;
    std::string text;
  };
  // This lock guards only the handoff of ids. The queue under test is called outside it, so that
  // its own locking is what gets exercised.
  std::mutex handoff_mutex;
  std::deque<Pushed> handoff;
  std::atomic<int> producing{producers};
  std::atomic<int> taken{0};
  std::atomic<int> faults{0};

  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < per_producer; ++i) {
        const std::string label = (i % 2) ? "odd" : "even";
        // Gives each body a text of its own: producer 2 at i = 5 writes 2 * 400 + 5 = 805, so a
        // body handed out under the wrong id is noticed.
        const std::string text = std::to_string(p * per_producer + i);
        const auto id = queue.push(JsonText{text}, DataOwner{label});
        std::lock_guard lock(handoff_mutex);
        handoff.push_back({id, label, text});
      }
      // Counted down only after this producer's last handoff, so a fetcher that reads zero knows
      // that nothing more will be added.
      --producing;
    });
  }
  for (int f = 0; f < 2; ++f) {
    threads.emplace_back([&] {
      while (true) {
        std::optional<Pushed> next;
        {
          std::lock_guard lock(handoff_mutex);
          if (!handoff.empty()) {
            next = std::move(handoff.front());
            handoff.pop_front();
          }
        }
        if (!next) {
          // Zero producers is not enough to stop: an entry may have come in between the empty look
          // above and this load. The deque is looked at once more under the lock.
          if (producing.load() == 0) {
            std::lock_guard lock(handoff_mutex);
            if (handoff.empty()) return;
          }
          std::this_thread::yield();
          continue;
        }
        // The wrong web view must get nothing and must leave the body in place for the right one.
        // The third take, by the right one again, must find it gone.
        if (queue.take(next->id, DataOwner{next->label == "odd" ? "even" : "odd"})) ++faults;
        const auto body = queue.take(next->id, DataOwner{next->label});
        if (!body || std::get<JsonText>(*body).text != next->text) ++faults;
        if (queue.take(next->id, DataOwner{next->label})) ++faults;
        ++taken;
      }
    });
  }
  join_all(threads);
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(taken.load(), producers * per_producer);
  EXPECT_EQ(queue.size(), 0u);
}

TEST(ThreadStress, PageChannelSentFromManyThreadsUsesEveryIndexOnce) {
  ChannelDataQueue queue;
  std::mutex scripts_mutex;
  std::vector<std::string> scripts;
  PageChannel channel(
      3, DataOwner{"main"},
      [&](std::string script) {
        // Four threads send at once, so the list of scripts needs a lock of its own.
        std::lock_guard lock(scripts_mutex);
        scripts.push_back(std::move(script));
      },
      queue);
  constexpr int senders = 4;
  constexpr int per_sender = 100;
  std::vector<std::thread> threads;
  for (int s = 0; s < senders; ++s) {
    threads.emplace_back([&, s] {
      for (int i = 0; i < per_sender; ++i) {
        // Every tenth body is too large to write into a script and is queued.
        if (i % 10 == 0) {
          // The two quotes take the JSON text past max_direct_json_length by two characters.
          channel.send(JsonText{"\"" + std::string(max_direct_json_length, 'x') + "\""});
        } else {
          channel.send(JsonText{std::to_string(s)});
        }
      }
    });
  }
  join_all(threads);
  // Closed after the joins, so the end script is the last one in the list and carries the next
  // index, 4 * 100 = 400.
  channel.close();

  const std::regex index(R"(, index: (\d+) \})");
  std::set<int> indexes;
  // The end script would match the pattern too and add index 400 to the set, so the loop stops one
  // short. Writing it as i + 1 keeps an empty list from wrapping around.
  for (std::size_t i = 0; i + 1 < scripts.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(scripts[i], match, index)) << scripts[i];
    indexes.insert(std::stoi(match[1]));
  }
  EXPECT_EQ(indexes.size(), static_cast<std::size_t>(senders * per_sender));
  // 400 different indexes with 399 as the largest can only be 0 to 399, so none is skipped or used
  // twice.
  EXPECT_EQ(*indexes.rbegin(), senders * per_sender - 1);
  EXPECT_EQ(scripts.back(), "window['_3']({ end: true, index: 400 })");
  // Each sender queues at i = 0, 10, ... 90, which is ten bodies. Nothing takes them here, so all
  // 40 are still there.
  EXPECT_EQ(queue.size(), static_cast<std::size_t>(senders * per_sender / 10));
}

TEST(ThreadStress, TaskPoolAnswersEveryCallOnceWhileTheCallerRacesIt) {
  // Calls spawned from several threads; the worker resolves while the
  // spawning thread rejects the same call: exactly one answer gets through.
  constexpr int callers = 4;
  constexpr int per_caller = 250;
  std::vector<std::atomic<int>> answers(callers * per_caller);
  std::atomic<int> resolved{0};
  std::atomic<int> raced{0};
  {
    // The pool lives in this inner scope so that it is gone before the counts are read. The checks
    // below rely on each spawned task having run by then.
    system::TaskPool pool(4);
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c) {
      threads.emplace_back([&, c] {
        for (int i = 0; i < per_caller; ++i) {
          const int call = c * per_caller + i;
          InvokeResponder responder([&, call](InvokeResponse response) {
            ++answers[call];
            if (response.success) ++resolved;
          });
          // The task holds a copy of the responder while the caller keeps the original. Both stand
          // for the same call, so whichever answers second must be ignored.
          pool.spawn([responder]() mutable { responder.resolve_json("true"); });
          if (i % 3 == 0) {
            ++raced;
            responder.reject(json::Value("late"));
          }
        }
      });
    }
    join_all(threads);
  }
  for (std::size_t call = 0; call < answers.size(); ++call) EXPECT_EQ(answers[call].load(), 1) << call;
  // Only a lower bound can be asked, as a raced call may go either way. Each caller races 84 of
  // its 250 calls (i = 0, 3, ... 249), 336 in all, so at least 664 must resolve.
  EXPECT_GE(resolved.load(), callers * per_caller - raced.load());
}

TEST(ThreadStress, DocumentsGoWhileOthersListenAndEmit) {
  // Pages listen and emit from their threads while documents and windows are
  // dropped from another, as navigations and closes do on the loop thread.
  std::atomic<int> handed{0};
  EventRouter router([&](const std::string&, const std::string&) -> Result<void> {
    ++handed;
    return {};
  });
  constexpr int pages = 3;
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int p = 0; p < pages; ++p) {
    threads.emplace_back([&, p] {
      const std::string label = "page" + std::to_string(p);
      for (int i = 0; i < 300; ++i) {
        // The web view and its window share one label, so both forget calls of the other thread
        // reach this listener. It may be gone before unlisten is called, and that result is
        // ignored.
        auto id = router.listen({label, label}, "tick", EventAddress::any(), 1);
        ASSERT_TRUE(id.ok());
        const auto host = router.listen_host("tick", EventAddress::any(), [](const HostEvent&) {});
        ASSERT_TRUE(router.emit("tick", i).ok());
        ASSERT_TRUE(router.emit_to_window(label, "tick").ok());
        (void)router.unlisten(label, "tick", *id);
        router.unlisten_host(host);
      }
    });
  }
  threads.emplace_back([&] {
    // Six rounds drop each page both ways: 0, 2 and 4 forget windows page0, page2 and page1, while
    // 1, 3 and 5 forget web views page1, page0 and page2.
    for (int i = 0; !done.load(); ++i) {
      const std::string label = "page" + std::to_string(i % pages);
      if (i % 2) {
        router.forget_webview(label);
      } else {
        router.forget_window(label);
      }
      (void)router.records().has_event("tick");
      std::this_thread::yield();
    }
  });
  // The pages are joined before done is set, so the dropping goes on for as long as they run. The
  // dropping thread was added last, hence back().
  for (int p = 0; p < pages; ++p) threads[static_cast<std::size_t>(p)].join();
  done = true;
  threads.back().join();
  for (int p = 0; p < pages; ++p) router.forget_webview("page" + std::to_string(p));
  EXPECT_EQ(router.records().size(), 0u);
  // How many events arrive depends on timing, since a listener can be dropped before the emit, so
  // the test only asks that some did.
  EXPECT_GT(handed.load(), 0);
}

}  // namespace
}  // namespace corvanel::bridge
