/*
 * Follows a channel message from the host to the page. PageChannel writes a short message straight
 * into a script, while a long one is stored in ChannelDataQueue and the script fetches it by id
 * through ChannelPlugin. The queue hands a body over once, and only to the owner it was stored
 * for: web view label, document number and origin must all match. The document number comes from
 * DocumentTracker, so replacing the document cuts off bodies still waiting for the previous one.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "bridge/channel.h"
#include "bridge/channel_plugin.h"
#include "helpers/channel_test_access.h"

namespace corvanel::bridge {
namespace {

// Document and origin are fixed, so owners made here differ by label alone.
DataOwner owner(std::string label) { return {std::move(label), 1, "http://bridge.localhost"}; }

TEST(ChannelDataQueue, EachBodyIsTakenOnceByItsOwnWebView) {
  ChannelDataQueue queue;
  const auto first = queue.push(JsonText{"1"}, owner("main"));
  const auto second = queue.push(http::Bytes{2}, owner("main"));
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 1u);
  // A refused take must leave the body in the queue, or the rightful owner's take on the next line
  // would fail.
  EXPECT_FALSE(queue.take(first, owner("other")));
  ASSERT_TRUE(queue.take(first, owner("main")));
  EXPECT_FALSE(queue.take(first, owner("main")));
  EXPECT_EQ(std::get<http::Bytes>(*queue.take(second, owner("main"))), http::Bytes{2});
  EXPECT_EQ(queue.size(), 0u);
}

// Ids count up, so any page that has the key could guess them: only the
// document and origin a body was queued for take it.
TEST(ChannelDataQueue, OnlyTheDocumentAndOriginItWasForTakeABody) {
  const DataOwner page{"main", 3, "https://app.corvanel.example"};
  struct Case {
    const char* asker;
    DataOwner owner;
    bool takes;
  };
  // Each refused row differs from page in exactly one field, so it shows that this field alone is
  // enough to refuse.
  const Case cases[] = {
      {"a frame of another origin", {"main", 3, "https://ads.example"}, false},
      {"a frame of an opaque origin", {"main", 3, "null"}, false},
      {"the next document", {"main", 4, "https://app.corvanel.example"}, false},
      {"another web view", {"other", 3, "https://app.corvanel.example"}, false},
      {"the page itself", page, true},
  };
  for (const Case& c : cases) {
    // A successful take empties the queue, so each row starts with its own.
    ChannelDataQueue queue;
    const auto id = queue.push(JsonText{"1"}, page);
    EXPECT_EQ(queue.take(id, c.owner).has_value(), c.takes) << c.asker;
    EXPECT_EQ(queue.size(), c.takes ? 0u : 1u) << c.asker;
  }
}

TEST(ChannelDataQueue, DroppingAWebViewLeavesTheOthers) {
  ChannelDataQueue queue;
  const auto gone = queue.push(JsonText{"1"}, owner("main"));
  const auto kept = queue.push(JsonText{"2"}, owner("other"));
  queue.push(http::Bytes{3}, owner("main"));
  // The result is the number of bodies dropped: the JSON text and the bytes queued for "main", but
  // not the one for "other".
  EXPECT_EQ(queue.drop_webview("main"), 2u);
  EXPECT_FALSE(queue.take(gone, owner("main")));
  EXPECT_TRUE(queue.take(kept, owner("other")));
  EXPECT_EQ(queue.size(), 0u);
}

TEST(ChannelDataQueue, WrappedCounterSkipsIdsStillWaiting) {
  ChannelDataQueue queue;
  ChannelDataQueueTestAccess::set_next_id(queue, 0);
  queue.push(JsonText{"kept"}, owner("main"));  // id 0 stays unfetched
  // 4294967295 is the largest 32-bit id, so the counter wraps to 0 after it. Id 0 is still
  // waiting, so the following push moves on to 1; reusing 0 would overwrite the body "kept".
  ChannelDataQueueTestAccess::set_next_id(queue, 4294967295u);
  EXPECT_EQ(queue.push(JsonText{"last"}, owner("main")), 4294967295u);
  EXPECT_EQ(queue.push(JsonText{"wrapped"}, owner("main")), 1u);
  EXPECT_EQ(std::get<JsonText>(*queue.take(0, owner("main"))).text, "kept");
}

TEST(ChannelDataQueue, ConcurrentPushesGetDistinctIds) {
  ChannelDataQueue queue;
  std::vector<std::vector<std::uint32_t>> ids(4);
  std::vector<std::thread> threads;
  // The outer vector has its full size before the first thread starts, so the captured references
  // stay valid. Each thread appends only to its own inner vector, which leaves the queue as the
  // one object they share.
  for (auto& mine : ids) {
    threads.emplace_back([&queue, &mine] {
      for (int i = 0; i < 1000; ++i) mine.push_back(queue.push(JsonText{"x"}, owner("main")));
    });
  }
  // The id lists may be read only after every thread has been joined.
  for (auto& thread : threads) thread.join();
  std::set<std::uint32_t> all;
  for (const auto& mine : ids) all.insert(mine.begin(), mine.end());
  // The set folds duplicates together, so 4 threads times 1,000 pushes give 4,000 entries only if
  // no id was handed out twice.
  EXPECT_EQ(all.size(), 4000u);
  EXPECT_EQ(queue.size(), 4000u);
}

TEST(PageChannel, MessagesCarryIndexesAndTheEndRecordCountsThem) {
  ChannelDataQueue queue;
  std::vector<std::string> scripts;
  // Channel id 9 becomes the callback name _9 in each script. The channel refers to scripts and
  // queue, so both are declared before it.
  PageChannel channel(
      9, owner("main"), [&](std::string script) { scripts.push_back(std::move(script)); }, queue);
  channel.send(JsonText{R"({"n":0})"});
  channel.send(http::Bytes{1, 2});
  // 8,192 characters are too many to be written into the script, so this body goes into the queue.
  // As the first one there it gets id 0, which the script sends back in its header, while its
  // message index is still 2.
  channel.send(JsonText{std::string(8192, ' ')});
  channel.close();
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_EQ(scripts[0], R"(window['_9']({ message: {"n":0}, index: 0 }))");
  EXPECT_EQ(scripts[1], "window['_9']({ message: new Uint8Array([1,2]).buffer, index: 1 })");
  EXPECT_EQ(scripts[2],
            "window.__BRIDGE_INTERNALS__.invoke(\"plugin:__BRIDGE_CHANNEL__|fetch\", null, { headers: { "
            "\"Bridge-Channel-Id\": \"0\" } }).then(function (response) { window['_9']({ message: response, index: 2 "
            "}) }).catch(console.error)");
  // The end record takes the next index, 3, which equals the number of messages sent. A page can
  // thus tell whether messages are still on their way, since a fetched one may arrive after the
  // end record.
  EXPECT_EQ(scripts[3], "window['_9']({ end: true, index: 3 })");
  // Only the long message was queued, and it is still there because nothing runs the scripts here.
  EXPECT_EQ(queue.size(), 1u);
}

// Two errors are told apart: a text without the exact, case-sensitive prefix is no channel string,
// while a bad number after the prefix is a bad id. 4294967296 is one more than 32 bits can hold. A
// leading plus sign is accepted, a minus sign is not.
TEST(PageChannel, ArgumentText) {
  EXPECT_EQ(*parse_channel_argument("__CHANNEL__:42"), 42u);
  EXPECT_EQ(*parse_channel_argument("__CHANNEL__:+42"), 42u);
  EXPECT_EQ(parse_channel_argument("__channel__:42").error().message, "invalid channel string");
  EXPECT_EQ(parse_channel_argument("42").error().message, "invalid channel string");
  EXPECT_EQ(parse_channel_argument("__CHANNEL__:").error().message, "invalid channel ID");
  EXPECT_EQ(parse_channel_argument("__CHANNEL__:4294967296").error().message, "invalid channel ID");
  EXPECT_EQ(parse_channel_argument("__CHANNEL__:-1").error().message, "invalid channel ID");
}

TEST(ChannelPlugin, FetchAnswersOnceWithTheStoredBodyToItsOwnDocumentAndOrigin) {
  ChannelDataQueue queue;
  DocumentTracker documents;
  documents.replaced("main");
  ChannelPlugin plugin(queue, documents);
  const auto page = std::make_shared<const Url>(*parse_url("http://bridge.localhost/index.html"));
  const auto frame = std::make_shared<const Url>(*parse_url("https://ads.example/"));
  // The owner is put together from the same three things the request below carries or implies: its
  // web view label, that view's current document and the origin of its URL.
  const auto id = queue.push(http::Bytes{5, 6}, {"main", documents.current("main"), page->origin()});
  // Sends one request to the plugin and returns whether it was handled, along with the response if
  // one came. Without a header value no header is sent, and without a URL the request comes from
  // page.
  auto fetch = [&](std::optional<std::string> header, std::string command = "fetch",
                   std::shared_ptr<const Url> from = nullptr) {
    auto response = std::make_shared<std::optional<InvokeResponse>>();
    Invoke invoke;
    invoke.request.command = std::move(command);
    invoke.request.url = from ? from : page;
    // The script that PageChannel writes spells this name Bridge-Channel-Id; the lower-case form
    // has to work as well.
    if (header) invoke.request.headers.append("bridge-channel-id", *header);
    invoke.webview = {"main", "main"};
    invoke.responder = InvokeResponder([response](InvokeResponse r) { *response = std::move(r); });
    const bool taken = plugin.handle(invoke);
    return std::make_pair(taken, *response);
  };
  // Another origin in the same web view hears what an unknown id gets.
  EXPECT_EQ(json::write(fetch(std::to_string(id), "fetch", frame).second->failure), R"("data not found")");
  // The refusal above left the body in the queue, so its own page can still fetch it. The same
  // fetch repeated afterwards finds nothing.
  auto [taken, first] = fetch(std::to_string(id));
  ASSERT_TRUE(taken && first && first->success);
  EXPECT_EQ(std::get<http::Bytes>(first->body), (http::Bytes{5, 6}));
  EXPECT_EQ(json::write(fetch(std::to_string(id)).second->failure), R"("data not found")");
  EXPECT_EQ(json::write(fetch(std::nullopt).second->failure), R"("missing channel id header")");
  // An id that is not a number gets the same answer as no header at all.
  EXPECT_EQ(json::write(fetch("x").second->failure), R"("missing channel id header")");
  EXPECT_FALSE(fetch("0", "other").first);

  // Nor does the next document of the same origin take what was queued for
  // the one before.
  const auto earlier = queue.push(http::Bytes{7}, {"main", documents.current("main"), page->origin()});
  // Makes a new document current for "main". Label and origin still match the queued body, so the
  // document number alone causes the refusal.
  documents.replaced("main");
  EXPECT_EQ(json::write(fetch(std::to_string(earlier)).second->failure), R"("data not found")");
}

}  // namespace
}  // namespace corvanel::bridge
