/*
 * Checks that a pool runs tasks on its own threads, outlasts a task that throws, and finishes
 * queued work before its destructor returns.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "bridge/invoke.h"
#include "system/task_pool.h"

namespace corvanel::bridge {
namespace {

TEST(TaskPool, AnswersComeBackThroughTheResponderFromAWorker) {
  std::promise<std::pair<std::string, std::thread::id>> answered;
  InvokeResponder responder([&](InvokeResponse response) {
    answered.set_value({std::get<JsonText>(response.body).text, std::this_thread::get_id()});
  });
  {
    system::TaskPool pool(2);
    pool.spawn([responder]() mutable { responder.resolve_json("\"done\""); });
    pool.spawn([] { throw 1; });  // a failing task leaves the pool working
    std::promise<void> later;
    pool.spawn([&] { later.set_value(); });
    // Waiting here shows that a task queued after the throwing one still runs.
    later.get_future().get();
  }
  auto [text, thread] = answered.get_future().get();
  EXPECT_EQ(text, "\"done\"");
  EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(TaskPool, DestructionRunsWhatIsQueued) {
  std::atomic<int> ran{0};
  {
    system::TaskPool pool(1);
    for (int i = 0; i < 50; ++i) pool.spawn([&] { ++ran; });
  }
  // Leaving the block destroys the pool, so a task dropped by the destructor would leave the count
  // short.
  EXPECT_EQ(ran.load(), 50);
}

}  // namespace
}  // namespace corvanel::bridge
