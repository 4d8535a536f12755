// The runtime's link to the engine, under Wine through the relay: commands
// and their replies, events, the engine's end, and one engine per folder.
// Everything the link reports must arrive on the thread that opened it,
// through its messages, and never inside the call that caused it.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json_writer.h"
#include "engine_link.h"
#include "relay/relay_protocol.h"
#include "system/environment.h"

namespace corvanel::engine_runtime {
namespace {

using namespace std::chrono_literals;

// Runs the thread's messages until done() holds; false past the deadline.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
  // done() is tested ahead of the deadline, so a condition that already holds returns true without
  // running a message, and one met in the last drain still counts even when time has run out
  // meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // With no handles to wait on, this sleeps until input arrives, but for 20 ms at most, so that
    // the deadline is looked at again on a quiet queue.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    // The queue is drained before done() is asked again, so further callbacks may run after the
    // one that made the condition true.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

// GetTempPathW ends its result with a backslash, so the pieces join directly: L"shared" gives
// <temp>\corvanel-link-test\shared. The name alone decides the folder, and nothing is created
// here.
std::wstring folder_named(const wchar_t* name) {
  wchar_t temporary[MAX_PATH];
  GetTempPathW(MAX_PATH, temporary);
  return std::wstring(temporary) + L"corvanel-link-test\\" + name;
}

// Turns the asynchronous open into a blocking one by pumping messages until the callback has
// filled the optional. It returns null on a timeout or an error, so callers assert on the result
// before using it.
std::shared_ptr<EngineLink> open_link(const std::wstring& folder) {
  std::optional<Result<std::shared_ptr<EngineLink>>> opened;
  EngineLink::open(EngineLaunch{folder, L"", L"en-US"},
                   [&](Result<std::shared_ptr<EngineLink>> result) { opened.emplace(std::move(result)); });
  EXPECT_FALSE(opened.has_value()) << "open must answer later, not inside the call";
  EXPECT_TRUE(pump_until([&] { return opened.has_value(); }, 30s)) << "the relay never answered";
  // EXPECT failures do not leave the function, so a timeout has to be caught here before the empty
  // optional is dereferenced.
  if (!opened) return nullptr;
  EXPECT_TRUE(opened->ok()) << opened->error().message;
  // The first star unwraps the optional, the second the Result.
  return opened->ok() ? **opened : nullptr;
}

// What a reply said, read while its element is alive.
struct Answer {
  // True just while send() is running; the reply callback copies it into inside_send, which is how
  // a reply delivered within the call is told from a later one.
  bool sending = false;
  bool arrived = false;
  bool inside_send = false;
  DWORD thread = 0;
  std::string error;
  std::string text;  // the member asked for
};

// Sends its command on construction; wait() then pumps messages until the reply is in. A Call that
// is not waited for at once leaves its command outstanding while the test goes on.
class Call {
 public:
  Call(EngineLink& link, std::string_view session, std::string_view method, std::string params,
       std::string member = {}) {
    // The callback holds its own reference to the Answer instead of the Call, so a reply that
    // comes after a temporary Call is gone still has somewhere to write.
    auto answer = answer_;
    answer->sending = true;
    link.send(session, method, params, [answer, member](const Reply& reply) {
      answer->arrived = true;
      answer->inside_send = answer->sending;
      answer->thread = GetCurrentThreadId();
      answer->error = reply.error;
      std::string_view text;
      // Just a string directly under the result is read. With no member asked for, an error reply,
      // or a member that is missing or not a string, text stays empty.
      if (reply.ok() && !member.empty() && reply.result[member].get(text) == simdjson::SUCCESS) {
        answer->text = std::string(text);
      }
    });
    answer->sending = false;
  }
  // On a timeout the defaults come back, with an empty error, so the failed expectation is what
  // tells silence from success.
  Answer wait() {
    EXPECT_TRUE(pump_until([&] { return answer_->arrived; })) << "no reply";
    return *answer_;
  }

 private:
  std::shared_ptr<Answer> answer_ = std::make_shared<Answer>();
};

// Builds an object with a single string member: "url" and "about:blank" give
// {"url":"about:blank"}.
std::string params_with(std::string_view key, std::string_view value) {
  json::Writer params;
  params.begin_object().key(key).value(value).end_object();
  return std::move(params).take();
}

// A page of the shared engine with a session of its own.
struct Page {
  std::string target;
  std::string session;
};

// The order is fixed: attaching needs the targetId that creating returns. The caller closes the
// target when finished, since the engine outlives the page.
Page open_page(EngineLink& link) {
  Page page;
  page.target = Call(link, "", "Target.createTarget", params_with("url", "about:blank"), "targetId").wait().text;
  json::Writer attach;
  // Flattened sessions share the one connection, with each message naming its session, which is
  // what lets send() address the page by the returned sessionId.
  attach.begin_object().key("targetId").value(page.target).key("flatten").value(true).end_object();
  page.session = Call(link, "", "Target.attachToTarget", std::move(attach).take(), "sessionId").wait().text;
  return page;
}

// One engine for the cases that leave it running.
class EngineLinkTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { link_ = open_link(folder_named(L"shared")); }
  static void TearDownTestSuite() { link_.reset(); }
  // A fatal failure in SetUp keeps the test body from running, so engine() is not dereferenced
  // when the suite's open failed.
  void SetUp() override { ASSERT_NE(link_, nullptr); }
  static EngineLink& engine() { return *link_; }

  static inline std::shared_ptr<EngineLink> link_;
};

TEST_F(EngineLinkTest, RepliesAndEventsArriveOnTheOpeningThreadAfterTheCall) {
  const DWORD ui_thread = GetCurrentThreadId();
  EXPECT_FALSE(engine().ended());
  EXPECT_GT(engine().browser_process_id(), 1u);

  const Answer version = Call(engine(), "", "Browser.getVersion", "{}", "product").wait();
  EXPECT_EQ(version.error, "");
  EXPECT_NE(version.text.find("Chrome"), std::string::npos) << version.text;
  EXPECT_EQ(version.thread, ui_thread);
  EXPECT_FALSE(version.inside_send);

  const Answer unknown = Call(engine(), "", "No.suchMethod", "{}").wait();
  EXPECT_NE(unknown.error, "") << "a protocol error is the reply's error";

  struct Seen {
    std::string session, method;
    DWORD thread;
  };
  std::vector<Seen> seen;
  std::vector<std::string> dropped_saw;
  auto dropped =
      engine().subscribe([&](std::string_view, std::string_view method, Element) { dropped_saw.emplace_back(method); });
  dropped.reset();
  // Subscribed before open_page, because Target.attachedToTarget is sent during the attach. The
  // handler copies its arguments, which are views.
  auto subscription = engine().subscribe([&](std::string_view session, std::string_view method, Element) {
    seen.push_back({std::string(session), std::string(method), GetCurrentThreadId()});
  });
  const Page page = open_page(engine());
  ASSERT_FALSE(page.session.empty());
  // The page's console events are reported once the Runtime domain is enabled on its session, so
  // this must come before the evaluate.
  Call(engine(), page.session, "Runtime.enable", "{}").wait();
  Call(engine(), page.session, "Runtime.evaluate", params_with("expression", "console.log('from the page')")).wait();
  ASSERT_TRUE(pump_until([&] {
    for (const auto& event : seen) {
      if (event.method == "Runtime.consoleAPICalled") return true;
    }
    return false;
  }));
  bool attached_seen = false;
  for (const auto& event : seen) {
    EXPECT_EQ(event.thread, ui_thread) << event.method;
    if (event.method == "Runtime.consoleAPICalled") {
      EXPECT_EQ(event.session, page.session);
    }
    attached_seen = attached_seen || (event.method == "Target.attachedToTarget" && event.session.empty());
  }
  EXPECT_TRUE(attached_seen) << "the browser's own session's events have no session";
  EXPECT_TRUE(dropped_saw.empty()) << "a dropped subscription heard " << dropped_saw.front();
  Call(engine(), "", "Target.closeTarget", params_with("targetId", page.target)).wait();
}

TEST_F(EngineLinkTest, ACallbackMayWaitForFurtherRepliesAndEvents) {
  // As a caller that runs a message loop inside a callback (waiting for a
  // reply, or a modal window) would: what arrives meanwhile still reaches
  // that loop.
  std::optional<std::string> inner;
  bool outer_done = false;
  auto subscription = engine().subscribe([](std::string_view, std::string_view, Element) {});
  // The inner wait() pumps messages while this callback is still on the stack. Were replies held
  // back until a callback returns, that wait would time out and leave inner holding an empty
  // string.
  engine().send("", "Browser.getVersion", "{}", [&](const Reply&) {
    inner = Call(engine(), "", "Browser.getVersion", "{}", "product").wait().text;
    outer_done = true;
  });
  ASSERT_TRUE(pump_until([&] { return outer_done; }));
  ASSERT_TRUE(inner.has_value());
  EXPECT_NE(inner->find("Chrome"), std::string::npos);
}

TEST_F(EngineLinkTest, ASecondOpenOfTheSameFolderSharesTheEngine) {
  // Another spelling of the same folder: other case, a trailing separator.
  std::wstring other = folder_named(L"SHARED\\");
  auto second = open_link(other);
  ASSERT_NE(second, nullptr);
  // Compares the link objects themselves, so a second link to the same browser process would not
  // pass.
  EXPECT_EQ(second.get(), link_.get());
  EXPECT_EQ(second->browser_process_id(), engine().browser_process_id());
}

TEST_F(EngineLinkTest, MessagesOfTensOfMegabytesPassWhole) {
  const Page page = open_page(engine());
  // 24 MB out in the command, and as much back in its reply.
  const std::string text(24 << 20, 'x');
  // The text stands twice in the expression: once to be measured, once to be echoed. The value is
  // "25165824:" (24 << 20) followed by the x's, so the count checks the command and the echo
  // checks the reply.
  const std::string expression = "'" + text + "'.length + ':' + '" + text + "'";
  std::optional<std::string> value;
  // Call reads members directly under the result, but an evaluated value sits one level deeper,
  // hence a callback of its own. An error is stored as text too, which ends the wait at once.
  engine().send(page.session, "Runtime.evaluate", params_with("expression", expression), [&](const Reply& reply) {
    std::string_view got;
    value = reply.ok() && reply.result["result"]["value"].get(got) == simdjson::SUCCESS ? std::string(got)
                                                                                        : "error: " + reply.error;
  });
  ASSERT_TRUE(pump_until([&] { return value.has_value(); }, 60s));
  // Compared through EXPECT_TRUE so that a mismatch prints 80 characters, not both strings in
  // full.
  EXPECT_TRUE(*value == std::to_string(text.size()) + ":" + text) << value->substr(0, 80);
  Call(engine(), "", "Target.closeTarget", params_with("targetId", page.target)).wait();
}

TEST_F(EngineLinkTest, AKilledRendererIsTheEnginesToReportAndTheBrowserLivesOn) {
  const Page page = open_page(engine());
  Call(engine(), page.session, "Inspector.enable", "{}").wait();
  std::vector<std::string> crashed;
  auto subscription = engine().subscribe([&](std::string_view session, std::string_view method, Element) {
    if (method == "Inspector.targetCrashed") crashed.emplace_back(session);
  });
  const auto renderers = engine().renderer_process_ids();
  ASSERT_FALSE(renderers.empty());
  // The ids cover the whole engine and do not say which one serves this page, so all of them are
  // killed.
  for (unsigned long renderer : renderers) engine().kill_process(renderer);
  ASSERT_TRUE(pump_until([&] { return !crashed.empty(); })) << "no Inspector.targetCrashed";
  EXPECT_EQ(crashed.front(), page.session);
  EXPECT_FALSE(engine().ended());
  EXPECT_EQ(Call(engine(), "", "Browser.getVersion", "{}").wait().error, "");
  Call(engine(), "", "Target.closeTarget", params_with("targetId", page.target)).wait();
}

// Uses a folder of its own and no fixture, because killing the browser would take the shared
// engine from the other cases.
TEST(EngineLinkEnd, AKilledBrowserEndsTheLinkOnceAndTheFolderGetsANewEngine) {
  const std::wstring folder = folder_named(L"ended");
  auto link = open_link(folder);
  ASSERT_NE(link, nullptr);
  const unsigned long first_browser = link->browser_process_id();
  std::vector<EngineEnd> ends;
  DWORD end_thread = 0;
  auto on_end = link->on_end([&](const EngineEnd& end) {
    ends.push_back(end);
    end_thread = GetCurrentThreadId();
  });
  // A command the engine never answers: it fails when the engine goes.
  Call pending(*link, "", "Runtime.evaluate", params_with("expression", "new Promise(() => {})"));
  link->kill_process(first_browser);
  ASSERT_TRUE(pump_until([&] { return !ends.empty(); })) << "no end";
  EXPECT_FALSE(ends.front().asked);
  EXPECT_NE(ends.front().reason.find("signal"), std::string::npos) << ends.front().reason;
  EXPECT_EQ(end_thread, GetCurrentThreadId());
  EXPECT_TRUE(link->ended());
  EXPECT_NE(pending.wait().error, "");
  const Answer after = Call(*link, "", "Browser.getVersion", "{}").wait();
  EXPECT_NE(after.error, "");
  EXPECT_FALSE(after.inside_send) << "a command to an ended engine fails later, not inside send";
  EXPECT_TRUE(link->renderer_process_ids().empty());

  // Late subscribers hear of the end too.
  bool late_heard = false;
  auto late = link->on_end([&](const EngineEnd&) { late_heard = true; });
  EXPECT_FALSE(late_heard);
  EXPECT_TRUE(pump_until([&] { return late_heard; }));
  // The condition cannot hold, so this simply runs messages for 200 ms to give a repeated end time
  // to show up; the false it returns is expected.
  pump_until([] { return false; }, 200ms);
  EXPECT_EQ(ends.size(), 1u) << "the end is told once";

  // Two environments of the folder at once, before the relay has answered:
  // one new engine for both.
  std::optional<Result<std::shared_ptr<EngineLink>>> alongside;
  // No messages are pumped between this open and the one in open_link, so both are outstanding
  // together. Their third launch fields differ, L"" against L"en-US", and they must still get one
  // link.
  EngineLink::open(EngineLaunch{folder, L"", L""},
                   [&](Result<std::shared_ptr<EngineLink>> result) { alongside.emplace(std::move(result)); });
  auto again = open_link(folder);
  ASSERT_NE(again, nullptr);
  // The old link is still held here, so the new one cannot merely have reused its address.
  EXPECT_NE(again.get(), link.get());
  EXPECT_NE(again->browser_process_id(), first_browser);
  ASSERT_TRUE(pump_until([&] { return alongside.has_value(); }));
  ASSERT_TRUE(alongside->ok()) << alongside->error().message;
  EXPECT_EQ(alongside->value().get(), again.get());
  alongside.reset();
  std::optional<EngineEnd> closed;
  auto on_close = again->on_end([&](const EngineEnd& end) { closed = end; });
  // ended() turns true within close(), while the on_end callback waits for the message loop and
  // carries asked as true, unlike the killed browser's end above.
  again->close();
  EXPECT_TRUE(again->ended());
  EXPECT_FALSE(closed.has_value()) << "the end is told later, once the engine has gone";
  ASSERT_TRUE(pump_until([&] { return closed.has_value(); }));
  EXPECT_TRUE(closed->asked);
}

TEST(EngineLinkOpen, WithoutTheRelayTheOpenFailsLater) {
  // Kept so that the variable can be put back after the loop; other tests in this process need it
  // to reach the relay.
  const auto address = system::process_environment()(engine_relay::address_variable);
  ASSERT_TRUE(address.has_value()) << "the test program runs under the relay";
  const std::wstring name(engine_relay::address_variable.begin(), engine_relay::address_variable.end());
  // A null value removes the variable; the others set it to something that must not lead to an
  // engine. The cast gives the list one element type, without which auto could not deduce it.
  for (const wchar_t* value : {static_cast<const wchar_t*>(nullptr), L"127.0.0.1:1:secret", L"nonsense"}) {
    SetEnvironmentVariableW(name.c_str(), value);
    std::optional<Result<std::shared_ptr<EngineLink>>> opened;
    EngineLink::open(EngineLaunch{folder_named(L"no-relay"), L"", L""},
                     [&](Result<std::shared_ptr<EngineLink>> result) { opened.emplace(std::move(result)); });
    EXPECT_FALSE(opened.has_value());
    ASSERT_TRUE(pump_until([&] { return opened.has_value(); }));
    EXPECT_FALSE(opened->ok());
  }
  SetEnvironmentVariableW(name.c_str(), std::wstring(address->begin(), address->end()).c_str());
}

}  // namespace
}  // namespace corvanel::engine_runtime
