/*
 * Drives a Dispatcher with one small plugin, the channel plugin and one application command, and
 * checks where each request ends up. A request passes the invoke key check and the access
 * decision, then goes by its "plugin:" prefix to a plugin or else to the command handler. The
 * answer comes back through the responder into a shared Outcome, which stays unanswered when the
 * request is dropped.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include "bridge/channel_plugin.h"
#include "bridge/dispatch.h"
#include "bridge/plugin.h"

namespace corvanel::bridge {
namespace {

// Compares against the bare "say": the dispatcher has taken off "plugin:echo|" by then. Returning
// false without answering leaves it to the dispatcher to reject with the not found text.
class EchoPlugin : public Plugin {
 public:
  std::string_view name() const override { return "echo"; }
  bool handle(Invoke& invoke) override {
    if (invoke.request.command != "say") return false;
    invoke.responder.resolve_json(json::quote(invoke.request.command));
    return true;
  }
};

// Success and failure both come out as JSON text, so a plain error message is compared with its
// quotes on. An empty text means that no answer came. A success body must hold JsonText, as
// std::get throws for another kind.
struct Outcome {
  bool answered = false;
  std::optional<InvokeResponse> response;
  std::string text() const {
    if (!response) return "";
    return response->success ? std::get<JsonText>(response->body).text : json::write(response->failure);
  }
};

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() : dispatcher_("right-key") {
    plugins_["echo"] = std::make_unique<EchoPlugin>();
    plugins_["__BRIDGE_CHANNEL__"] = std::make_unique<ChannelPlugin>(queue_, documents_);
    // A null result is what makes the dispatcher answer "plugin Echo not found"; the map compares
    // names exactly, so Echo does not find echo.
    dispatcher_.set_plugin_lookup([this](std::string_view name) -> Plugin* {
      auto found = plugins_.find(std::string(name));
      return found == plugins_.end() ? nullptr : found->second.get();
    });
    dispatcher_.set_command_handler([](Invoke& invoke) {
      if (invoke.request.command != "app") return false;
      invoke.responder.resolve_json("1");
      return true;
    });
  }

  // The responder holds its own share of the outcome, so an answer may be written whenever it
  // comes, even after this function has returned.
  std::shared_ptr<Outcome> dispatch(std::string command, std::string key = "right-key") {
    auto outcome = std::make_shared<Outcome>();
    Invoke invoke;
    invoke.request.command = std::move(command);
    invoke.request.invoke_key.assign(key);
    invoke.webview = {"main", "main"};
    invoke.responder = InvokeResponder([outcome](InvokeResponse response) {
      outcome->answered = true;
      outcome->response = std::move(response);
    });
    dispatcher_.dispatch(std::move(invoke));
    return outcome;
  }

  // Declared before plugins_, so the queue and tracker are destroyed after the ChannelPlugin built
  // from them. dispatcher_ comes last and goes first, because its lookup reads plugins_.
  ChannelDataQueue queue_;
  DocumentTracker documents_;
  std::map<std::string, std::unique_ptr<Plugin>> plugins_;
  Dispatcher dispatcher_;
};

TEST_F(DispatchTest, RoutesByNameWithTheNotFoundTexts) {
  struct Case {
    const char* command;
    const char* answer;
  };
  // "plugin:echo" has no bar, so its command is empty and the text shows two spaces; "plugin:"
  // does the same with an empty plugin name. A third part after a second bar is dropped.
  const Case cases[] = {
      {"app", "1"},
      {"App", R"("Command App not found")"},
      {"plugin:echo|say", R"("say")"},
      {"plugin:echo|say|ignored", R"("say")"},
      {"plugin:echo|shout", R"("Command shout not found")"},
      {"plugin:echo", R"("Command  not found")"},
      {"plugin:Echo|say", R"("plugin Echo not found")"},
      {"plugin:", R"("plugin  not found")"},
      {"plugin:__BRIDGE_CHANNEL__|fetch", R"("missing channel id header")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dispatch(c.command)->text(), c.answer) << c.command;
  }
}

TEST_F(DispatchTest, WrongInvokeKeyIsDroppedWithADiagnosticThatHidesTheKey) {
  // Keys of the right size that differ only in their first byte or only in
  // their last, and keys too long for a request to hold, one of them the
  // right key with more after it.
  const std::string too_long(CarriedKey::capacity + 1, 'r');
  // Nine characters longer than a request can hold; a check of the leading characters alone would
  // accept it.
  const std::string right_then_more = "right-key" + std::string(CarriedKey::capacity, ' ');
  for (const std::string& key :
       {std::string("wrong-key"), std::string(), std::string("right-key "), std::string("sight-key"),
        std::string("right-kez"), too_long, right_then_more}) {
    ::testing::internal::CaptureStderr();
    const auto outcome = dispatch("app", key);
    const std::string diagnostic = ::testing::internal::GetCapturedStderr();
    // A wrong key gets no rejection either: the responder is not called at all.
    EXPECT_FALSE(outcome->answered) << key;
    EXPECT_EQ(diagnostic, "corvanel: dropped a command request whose invoke key does not match this run's key\n");
    EXPECT_EQ(diagnostic.find("right-key"), std::string::npos);
  }
}

TEST_F(DispatchTest, AccessRefusalRejectsButTheChannelFetchIsExempt) {
  std::vector<std::string> asked;
  // The decision sees the full command with its plugin prefix, unlike the plugin's handle.
  dispatcher_.set_access_decision([&](std::string_view command, const std::string& window_label,
                                      const std::string& webview_label, const Url&) -> Result<void> {
    asked.push_back(std::string(command) + " " + window_label + " " + webview_label);
    return make_error("Command " + std::string(command) + " not allowed by ACL");
  });
  EXPECT_EQ(dispatch("plugin:echo|say")->text(), R"("Command plugin:echo|say not allowed by ACL")");
  EXPECT_EQ(dispatch("plugin:__BRIDGE_CHANNEL__|fetch")->text(), R"("missing channel id header")");
  // One entry for two requests: the fetch is not put to the decision at all, rather than asked
  // about and then allowed.
  EXPECT_EQ(asked, std::vector<std::string>{"plugin:echo|say main main"});
}

TEST(InvokeResponder, CopiesShareOneAnswer) {
  int delivered = 0;
  InvokeResponder first([&](InvokeResponse) { ++delivered; });
  InvokeResponder second = first;
  first.resolve_json("1");
  // The copy shares the answered state, so this second answer is discarded without an error and
  // the callback has run once.
  second.resolve_json("2");
  EXPECT_EQ(delivered, 1);
  EXPECT_TRUE(second.answered());
}

}  // namespace
}  // namespace corvanel::bridge
