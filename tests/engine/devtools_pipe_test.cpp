// The protocol pipe and its messages: splitting at NULs whatever the reads
// look like, messages far larger than any buffer, and malformed input that
// must be dropped without harm.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "common/json_writer.h"
#include "window/engine/base64.h"
#include "window/engine/devtools_connection.h"
#include "window/engine/devtools_pipe.h"

namespace corvanel::window::engine {
namespace {

// Writes from a second thread while this one reads, because a pipe holds only a limited amount: a
// 100 MB message written before any reading would block forever.
std::vector<std::string> read_through_pipe(const std::vector<std::string>& writes) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    for (const auto& chunk : writes) {
      std::size_t done = 0;
      // write may take only part of a chunk, so the rest is offered again from where it stopped.
      while (done < chunk.size()) {
        auto n = ::write(fds[1], chunk.data() + done, chunk.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<std::size_t>(n);
      }
    }
    ::close(fds[1]);
  });
  std::vector<std::string> messages;
  // Returns at end of file, which comes when the writer thread closes its end after the last
  // chunk.
  DevToolsPipeReader::read_all(fds[0], [&](DevToolsMessage message) {
    // simdjson may read a little past the end of its input, so every message has to come with that
    // much spare room.
    EXPECT_GE(message.capacity(), message.size() + simdjson::SIMDJSON_PADDING);
    messages.emplace_back(message.text());
  });
  writer.join();
  ::close(fds[0]);
  return messages;
}

TEST(DevToolsPipe, SplitsMessagesAtNulWhateverTheReads) {
  // 104,857,607 bytes; the odd 7 keeps the length from being a round multiple of a buffer size.
  std::string big(100 * 1024 * 1024 + 7, 'x');
  big.front() = '{';
  big.back() = '}';
  struct Case {
    const char* name;
    std::vector<std::string> writes;
    std::vector<std::string> expected;
  };
  // Texts with a NUL inside are built with an explicit length, since the string would otherwise
  // end at the first NUL. In the first row each message is 7 characters plus its NUL, which makes
  // 16 for the two.
  const Case cases[] = {
      {"several in one write", {std::string("{\"a\":1}\0{\"b\":2}\0", 16)}, {"{\"a\":1}", "{\"b\":2}"}},
      {"one split over writes", {"{\"a\"", ":1", std::string("}\0", 2)}, {"{\"a\":1}"}},
      {"empty message kept", {std::string("\0{}\0", 4)}, {"", "{}"}},
      {"unterminated tail dropped", {std::string("{}\0{\"cut", 8)}, {"{}"}},
      {"100 MB between small ones", {std::string("{}\0", 3), big, std::string("\0{}\0", 4)}, {"{}", big, "{}"}},
  };
  for (const auto& c : cases) {
    auto messages = read_through_pipe(c.writes);
    // Must hold before the loop, which uses the same index for both lists.
    ASSERT_EQ(messages.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < messages.size(); ++i) EXPECT_TRUE(messages[i] == c.expected[i]) << c.name << " #" << i;
  }
}

// With SIGPIPE at its default action, a write to a pipe whose reader has
// gone would end the test process; it must fail instead, and leave the
// thread's signal mask and pending signals as they were.
TEST(DevToolsPipe, AWriteToAGoneReaderFailsWithoutASignalLeftBehind) {
  signal(SIGPIPE, SIG_DFL);
  struct Case {
    const char* name;
    bool already_pending;  // blocked and pending before the write: the caller's own
  };
  for (const Case& c : {Case{"nothing pending", false}, Case{"one pending already", true}}) {
    sigset_t pipe_only, before, after, pending;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    if (c.already_pending) {
      // Blocked before it is raised: the other way round, the default action would end the process
      // at once.
      pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
      pthread_kill(pthread_self(), SIGPIPE);
    }
    // With a null set the call changes nothing and only reads the current mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With the only read end closed, the write below fails with EPIPE and raises SIGPIPE.
    close(fds[0]);
    DevToolsPipeWriter writer(fds[1]);
    auto written = writer.write(std::string_view("{}\0", 3));
    ASSERT_FALSE(written.ok()) << c.name;
    EXPECT_NE(written.error().message.find("the engine has gone"), std::string::npos) << c.name;
    writer.close();
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGPIPE), sigismember(&before, SIGPIPE)) << c.name;
    sigpending(&pending);
    // A signal pending afterwards has to be the caller's own: none in the first case, and still
    // there in the second.
    EXPECT_EQ(sigismember(&pending, SIGPIPE) == 1, c.already_pending) << c.name;
    if (c.already_pending) {
      const timespec no_wait{0, 0};
      // Takes the pending signal off without waiting. Unblocking while it was still pending would
      // deliver it and end the test process.
      EXPECT_EQ(sigtimedwait(&pipe_only, nullptr, &no_wait), SIGPIPE);
      pthread_sigmask(SIG_UNBLOCK, &pipe_only, nullptr);
    }
  }
}

TEST(DevToolsConnection, RoutesRepliesAndEventsAndDropsMalformedMessages) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  DevToolsConnection connection(std::make_unique<DevToolsPipeWriter>(fds[1]));
  std::vector<std::string> events;
  // Each event is noted as session|method|params, so one comparison covers all three.
  connection.set_event_handler([&](std::string_view session, std::string_view method, Element params) {
    events.push_back(std::string(session) + "|" + std::string(method) + "|" + simdjson::minify(params));
  });
  std::vector<std::string> replies;
  connection.send("", "A.one", "{}", [&](const Reply& reply) {
    replies.push_back(reply.ok() ? "ok " + simdjson::minify(reply.result) : "error " + reply.error);
  });
  connection.send("S", "A.two", "{}", [&](const Reply& reply) {
    replies.push_back(reply.ok() ? "ok" : "error " + reply.error);
  });

  // Params written straight into the message, with a guess too small for
  // them and a text that needs escapes.
  connection.send_writing("S", "A.three", 1, [](json::Writer& params) {
    params.begin_object().key("expression").value("say(\"hi\")\n").end_object();
  });

  // What went out: NUL-terminated commands with ids and sessions.
  char sent[512] = {};
  // One read is expected to fetch all three commands, which together fit easily into the 512
  // bytes.
  auto n = ::read(fds[0], sent, sizeof sent);
  using namespace std::string_literals;
  // Ids count up from 1 in the order of sending, and an empty session leaves sessionId out. The s
  // suffix keeps the NULs inside the literals; a raw string cannot express one, so the last is
  // added separately.
  EXPECT_EQ(std::string(sent, static_cast<std::size_t>(n)),
            "{\"id\":1,\"method\":\"A.one\",\"params\":{}}\0"s
            "{\"id\":2,\"method\":\"A.two\",\"sessionId\":\"S\",\"params\":{}}\0"s
            R"({"id":3,"method":"A.three","sessionId":"S","params":{"expression":"say(\"hi\")\n"}})"s + '\0');

  // Builds a message as the reader would: size covers the text alone, while the capacity includes
  // the padding simdjson needs.
  auto feed = [&](std::string text) {
    std::size_t size = text.size();
    text.resize(size + simdjson::SIMDJSON_PADDING);
    char* data = static_cast<char*>(std::malloc(text.size()));
    std::memcpy(data, text.data(), text.size());
    connection.dispatch(DevToolsMessage(data, size, text.size()));
  };
  // None of these may reach a callback. The string id "1" and the cut off message with id 1 must
  // not use up the first command either, as its real reply comes later.
  for (const char* junk : {"", "not json", "[1,2]", "{\"id\":99,\"result\":{}}", "{\"method\":\"E.noParams\"}",
                           "{\"method\":\"E.badParams\",\"params\":3}", "{\"id\":\"1\"}", "{\"id\":1,", "\xff\xfe"}) {
    feed(junk);
  }
  // The second command is answered before the first, so replies have to be matched by id and not
  // by order.
  feed(R"({"id":2,"error":{"code":-32000,"message":"No session"}})");
  feed(R"({"method":"E.fine","sessionId":"S","params":{"x":[1]}})");
  feed(R"({"id":1,"result":{"v":true}})");
  feed(R"({"id":1,"result":{"v":"again"}})");  // a second reply to one command

  EXPECT_EQ(replies, (std::vector<std::string>{"error No session", "ok {\"v\":true}"}));
  EXPECT_EQ(events, (std::vector<std::string>{"S|E.fine|{\"x\":[1]}"}));
  // The third command was sent without a callback and never answered, yet it does not count as
  // pending.
  EXPECT_EQ(connection.pending_count(), 0u);

  // Once the engine has gone, commands fail at once instead of waiting.
  connection.close();
  std::string late;
  // The callback has to run before send returns, because its result is checked on the next line.
  connection.send("", "A.four", "{}", [&](const Reply& reply) { late = reply.error; });
  EXPECT_FALSE(late.empty());
  ::close(fds[0]);
}

TEST(Base64, RoundTripsAndRefusesMalformedText) {
  // Covers every remainder of a division by 3, which decides the padding, both for tiny inputs and
  // around 256: 255, 256 and 257 leave 0, 1 and 2.
  for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 255u, 256u, 257u}) {
    http::Bytes bytes(size);
    // As 131 is odd, the low byte takes 256 different values before it repeats, so the sizes from
    // 256 up contain every possible byte.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
    std::string text;
    append_base64(text, bytes);
    // Every started group of three bytes becomes four characters: 0 bytes give 0, 1 gives 4 and 4
    // give 8.
    EXPECT_EQ(text.size(), (size + 2) / 3 * 4);
    http::Bytes back;
    ASSERT_TRUE(append_base64_decoded(back, text)) << size;
    EXPECT_EQ(back, bytes);
  }
  std::string known;
  // 16 bytes leave a remainder of 1, so the 24 characters end in two padding signs.
  append_base64(known, http::to_bytes("any carnal pleas"));
  EXPECT_EQ(known, "YW55IGNhcm5hbCBwbGVhcw==");
  // In turn: a length that is not a multiple of four, padding before data, too much padding,
  // padding alone, a character outside the alphabet, and data after the padding.
  for (const char* bad : {"abc", "ab=c", "a===", "====", "ab$d", "YQ==YQ=="}) {
    http::Bytes out;
    EXPECT_FALSE(append_base64_decoded(out, bad)) << bad;
  }
}

}  // namespace
}  // namespace corvanel::window::engine
