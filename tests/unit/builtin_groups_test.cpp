// The built-in groups' handling of what the platform answers, on the
// recording platform: what the page receives when a backend lacks a query,
// the maximize rule of the drag region's double click, and the menu answer.
#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/channel.h"
#include "bridge/document_tracker.h"
#include "bridge/events/event_router.h"
#include "builtin_groups.h"
#include "commands/groups/command_group.h"
#include "window/fake/recording_platform.h"

namespace corvanel::commands {
namespace {

// What the group under test gave back. answered stays false when the responder was never run,
// which is how a test tells a command left alone from one that answered with an error.
struct Answer {
  bool answered = false;
  bridge::InvokeResponse response;
  // Folds a response into one string, so a test can compare it in one line. A failure is written
  // as JSON after "error: ", so a string failure keeps its quotes. A body that is not JSON text
  // gives just "bytes", and a test that cares about those bytes reads response.body itself.
  std::string text() const {
    if (!response.success) return "error: " + json::write(response.failure);
    if (auto* json = std::get_if<bridge::JsonText>(&response.body)) return json->text;
    return "bytes";
  }
};

// The services hold plain pointers to platform_ and resources_, so a group made from them must not
// outlive the fixture. services_ is declared after both and is therefore destroyed before them.
class GroupsOnRecordingPlatform : public ::testing::Test {
 protected:
  GroupsOnRecordingPlatform() {
    auto services = std::make_shared<GroupServices>();
    services->platform = &platform_;
    services->resources = &resources_;
    // The one web view listed is the label and window pair that call() speaks as, so the two must
    // be changed together.
    services->webviews = [] { return std::vector<bridge::WebViewRef>{{"main", "main"}}; };
    services_ = services;
  }

  // The label passed in is overwritten, because call() speaks for window "main". ASSERT_TRUE only
  // leaves this helper: a failed creation marks the test as failed, but the test goes on.
  void open_window(WindowConfig config) {
    config.label = "main";
    ASSERT_TRUE(platform_.create_window(config, {}));
  }

  // Calls the command as the page of web view "main" in window "main".
  Answer call(Plugin& group, const std::string& command, json::Value args = json::Object{}) {
    // The responder shares ownership, so it stays valid even if it is kept beyond this call. What
    // is returned is a copy, so an answer given after handle() returns would not show in it.
    auto answer = std::make_shared<Answer>();
    bridge::Invoke invoke;
    invoke.request.command = command;
    invoke.request.body = std::move(args);
    invoke.webview = {"main", "main"};
    invoke.responder = bridge::InvokeResponder([answer](bridge::InvokeResponse response) {
      answer->answered = true;
      answer->response = std::move(response);
    });
    // Overwritten by each call, so a test has to read handled_ before it calls another command.
    handled_ = group.handle(invoke);
    return *answer;
  }

  window::RecordingPlatform platform_;
  ResourceTable resources_;
  std::shared_ptr<const GroupServices> services_;
  bool handled_ = false;
};

TEST_F(GroupsOnRecordingPlatform, QueriesABackendLacksAnswerNotSupported) {
  open_window({});
  auto group = make_window_group(services_, std::nullopt);
  for (const char* command : {"available_monitors", "current_monitor", "primary_monitor", "cursor_position"}) {
    auto answer = call(*group, command);
    EXPECT_TRUE(answer.answered) << command;
    EXPECT_EQ(answer.text(), "error: \"not supported by this platform\"") << command;
  }
  auto webviews = make_webview_group(services_);
  EXPECT_EQ(call(*webviews, "webview_size").text(), "error: \"not supported by this platform\"");
  // open_window({}) set neither a title nor a size, so this answer and the next show defaults.
  // They also show that the group still answers the queries the backend does have.
  EXPECT_EQ(call(*group, "title").text(), "\"Bridge App\"");
  EXPECT_EQ(call(*group, "outer_size").text(), R"({"width":800,"height":600})");
  // A command that is not the group's own is left to the host's answer.
  EXPECT_FALSE(call(*group, "set_title").answered);
  EXPECT_FALSE(handled_);
}

// The rows spell out one rule: the toggle reaches the platform when the window is resizable and is
// either maximizable or already maximized. A window that is not resizable stays as it is even when
// maximized.
TEST_F(GroupsOnRecordingPlatform, ToggleMaximizeKeepsAFixedWindowAsItIs) {
  struct Case {
    bool resizable, maximizable, maximized, toggles;
  };
  const Case cases[] = {
      {true, true, false, true},
      {true, true, true, true},
      {true, false, true, true},   // a maximized window may always be restored
      {true, false, false, false},
      {false, true, false, false},
      {false, true, true, false},
  };
  for (const auto& c : cases) {
    // A new platform for each row keeps the recorded operations apart, since the count below must
    // see this row's toggle alone, and lets each row create its own window "main".
    window::RecordingPlatform platform;
    WindowConfig config;
    config.label = "main";
    config.resizable = c.resizable;
    config.maximizable = c.maximizable;
    config.maximized = c.maximized;
    ASSERT_TRUE(platform.create_window(config, {}));
    // Copies the fixture's services and changes only the platform, so resources and the web view
    // list stay shared with the fixture.
    auto services = std::make_shared<GroupServices>(*services_);
    services->platform = &platform;
    auto group = make_window_group(services, std::nullopt);
    auto answer = call(*group, "internal_toggle_maximize");
    // The answer is null whether or not anything was toggled, so the page cannot tell a refusal
    // from this answer.
    EXPECT_EQ(answer.text(), "null");
    const auto ops = platform.operations();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "toggle_maximize main"), c.toggles ? 1 : 0)
        << c.resizable << c.maximizable << c.maximized;
    // A toggle inverts the state and a refusal keeps it, hence the inequality: maximized and
    // toggled gives true != true, so "false"; maximized and refused gives true != false, so
    // "true".
    EXPECT_EQ(call(*group, "is_maximized").text(), (c.maximized != c.toggles) ? "true" : "false");
  }
}

TEST_F(GroupsOnRecordingPlatform, MenusAnswerTheirErrorAndImagesNeedTheirOwnIds) {
  auto menu = make_menu_group();
  EXPECT_EQ(call(*menu, "popup").text(), "error: \"menus are not supported by this program\"");
  EXPECT_FALSE(call(*menu, "no_such").answered);

  auto images = make_image_group(services_);
  // One pixel of RGBA takes four bytes, which matches the width and height of 1.
  auto made = call(*images, "new",
                   json::Object{{"rgba", json::Array{1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  ASSERT_TRUE(made.response.success) << made.text();
  // The answer to "new" is the id of the stored image as JSON text. It is parsed back so that it
  // goes in as a JSON value and not as a string.
  auto rgba = call(*images, "rgba", json::Object{{"rid", json::parse(made.text()).value()}});
  ASSERT_TRUE(rgba.response.success);
  EXPECT_EQ(std::get<http::Bytes>(rgba.response.body), (http::Bytes{1, 2, 3, 4}));
  // An id outside the unsigned 32-bit range fails as a bad argument, with the argument and the
  // command named, and not as an unknown image.
  EXPECT_EQ(call(*images, "size", json::Object{{"rid", -1}}).text(),
            "error: \"invalid args `rid` for command `size`: invalid value: integer `-1`, expected u32\"");
  // Bytes must come as a sequence, so a string is refused. The failure is itself written as JSON,
  // which is why the quotes inside the message appear with backslashes.
  EXPECT_EQ(call(*images, "from_bytes", json::Object{{"bytes", "iVBOR"}}).text(),
            "error: \"invalid args `bytes` for command `from_bytes`: invalid type: string \\\"iVBOR\\\", expected a "
            "sequence of bytes\"");
}

TEST_F(GroupsOnRecordingPlatform, GroupsAreMadeByNameInTheOrderAskedAndAnUnknownNameIsAnError) {
  // The queue, router and tracker are declared before any group, so they are destroyed after the
  // groups made from them.
  bridge::ChannelDataQueue queue;
  bridge::EventRouter events([](const std::string&, const std::string&) { return Result<void>(); });
  bridge::DocumentTracker documents;
  const BuiltinGroupInputs inputs{services_, events, queue, documents};

  auto all = make_builtin_groups(builtin_group_names(), inputs);
  ASSERT_TRUE(all.ok()) << all.error().message;
  std::vector<std::string_view> names;
  for (const auto& group : *all) names.push_back(group->name());
  EXPECT_EQ(names, (std::vector<std::string_view>{"path", "event", "window", "webview", "app", "resources", "image",
                                                  "menu", "__BRIDGE_CHANNEL__"}));

  // The reverse of the order these two have in the full list, so the result must follow the
  // request and not the built-in order.
  const std::string_view some[] = {"menu", "path"};
  auto chosen = make_builtin_groups(some, inputs);
  ASSERT_TRUE(chosen.ok());
  ASSERT_EQ(chosen->size(), 2u);
  EXPECT_EQ((*chosen)[0]->name(), "menu");
  EXPECT_EQ((*chosen)[1]->name(), "path");

  // One unknown name fails the whole request, although "path" beside it is valid. "Path" shows
  // that names are compared with their case.
  for (const std::string_view name : {"tray", "Path", ""}) {
    const std::string_view wanted[] = {"path", name};
    auto made = make_builtin_groups(wanted, inputs);
    ASSERT_FALSE(made.ok()) << name;
    EXPECT_EQ(made.error().message, "unknown built-in command group `" + std::string(name) + "`");
  }
}

}  // namespace
}  // namespace corvanel::commands
