// The access list and the opener as pages meet them, in the real engine: the
// host's decision from the local page and the stand-in remote page, windows
// with other labels, and the link-click script handing external links to
// open_url.
#include <algorithm>
#include <set>
#include <sstream>

#include "bridge/names.h"
#include "bridge_fixture.h"
#include "commands/access/access_decision.h"
#include "commands/access/builtin_access_list.h"
#include "commands/opener/opener_plugin.h"
#include "helpers/recording_shell.h"

namespace corvanel::e2e {
namespace {

using commands::RecordingShell;

// Puts the built-in access list before a host with hardly any command groups, so an error's text
// tells who turned a call down: the list, a missing group or the opener. The opener works on the
// task pool and hands what it would open to shell_, whose calls the tests compare.
class AccessTest : public BridgeTest {
 protected:
  AccessTest() {
    opener_ = std::make_unique<commands::OpenerPlugin>(
        shell_, [this](std::function<void()> task) { pool_.spawn(std::move(task)); });
    // The opener and the fixture get the same list, so a command's name and the URL it carries are
    // judged by one set of rules.
    opener_->use_access_list(list_);
    use_access_list(list_);
    add_plugin(*opener_);
    // The channel fetcher only: a granted command of another group then
    // meets "not found", which tells that the list let it through.
    use_groups({bridge::channel_plugin_name});
  }

  // Opens url in a web view and window labelled `label`, with the bridge
  // and the opener's page script installed.
  View& open_as(const std::string& url, const std::string& label) {
    View& view = open_bridge(url, {}, label);
    const std::string loaded =
        url.starts_with("bridge://localhost") ? std::string(local_origin) + url.substr(18) : url;
    // EXPECT and not ASSERT, which would return without a value from a function that must return a
    // View.
    EXPECT_TRUE(view.wait_for_load(window::PageLoad::finished, loaded));
    return view;
  }

  View& open_local(const std::string& label, std::string body = "<p>local</p>", std::string script = {}) {
    // The page has to be served before it is opened, because open_as waits for its load to finish.
    serve_local("/app/index.html", page(body, script));
    return open_as("bridge://localhost/app/index.html", label);
  }
  View& open_remote(const std::string& label, std::string body = "<p>remote</p>", std::string script = {}) {
    serve_remote("/app/index.html", page(body, script));
    return open_as(std::string(remote_origin) + "/app/index.html", label);
  }

  // Folds both outcomes into one string. A resolved value is written as JSON, so a string keeps
  // its quotes; a rejection is its text after "error: ". args is spliced in as JavaScript source,
  // so it may hold an object literal or even several arguments, as the channel fetch below does.
  static std::string invoke(View& view, const std::string& command, const std::string& args = "undefined") {
    auto value = view.eval("window.__BRIDGE_INTERNALS__.invoke(" + json::quote(command) + ", " + args + ")");
    return value ? json::write(*value) : "error: " + value.error().message;
  }

  static std::string refused(const std::string& command) { return "error: " + commands::not_allowed_by_acl(command); }

  // The shell's calls once `count` have arrived (the opener answers from the
  // task pool), or whatever came within the time.
  std::vector<RecordingShell::Call> shell_calls(std::size_t count, std::chrono::milliseconds wait = 3s) {
    const auto until = std::chrono::steady_clock::now() + wait;
    // Returns as soon as count is reached: a count of 0 does not wait, while asking for a call
    // that must not come waits the whole time.
    while (shell_->calls().size() < count && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(20ms);
    }
    return shell_->calls();
  }

  commands::AccessList list_ = commands::build_builtin_access_list().value();
  std::shared_ptr<RecordingShell> shell_ = std::make_shared<RecordingShell>();

 private:
  std::unique_ptr<commands::OpenerPlugin> opener_;
};

TEST_F(AccessTest, LocalPageInMainPassesTheListForGrantedCommandsOnly) {
  View& view = open_local("main");
  // Granted: what answers next is the command group, not the list.
  EXPECT_EQ(invoke(view, "plugin:window|title"), "error: plugin window not found");
  EXPECT_EQ(invoke(view, "plugin:window|internal_toggle_maximize"), "error: plugin window not found");
  EXPECT_EQ(invoke(view, "plugin:tray|new"), "error: plugin tray not found");
  // Names must match whole and by case: commands that are not granted, a plugin without a command,
  // and "Window" or "Open_url" in capitals all meet the list's own refusal.
  for (const char* command : {"plugin:window|start_dragging", "plugin:window|set_title", "plugin:opener|open_path",
                              "plugin:window", "plugin:Window|title", "plugin:opener|Open_url"}) {
    EXPECT_EQ(invoke(view, command, "{ path: '/tmp', url: 'https://example.com/' }"), refused(command));
  }
  EXPECT_EQ(invoke(view, "plugin:opener|open_url", "{ url: 'https://example.com/a b' }"), "null");
  // From here the command is granted and its arguments are turned down, so the text differs from
  // the list's. An upper-case scheme is refused, and so is naming a program in `with` for a URL
  // that opens without it.
  EXPECT_EQ(invoke(view, "plugin:opener|open_url", "{ url: 'HTTPS://example.com/' }"),
            "error: Not allowed to open url HTTPS://example.com/");
  EXPECT_EQ(invoke(view, "plugin:opener|open_url", "{ url: 'https://example.com/', with: 'sh' }"),
            "error: Not allowed to open url https://example.com/ with sh");
  EXPECT_EQ(invoke(view, "plugin:opener|open_url", "{ url: 'https://example.com/\\u0000x' }"),
            std::string("error: Not allowed to open url https://example.com/\0x", 53));
  EXPECT_EQ(invoke(view, "plugin:opener|reveal_item_in_dir", "{ path: '/no/such/item' }"),
            "error: No such file or directory (os error 2)");
  // Only the first open_url reaches the shell, with the space in its URL unchanged.
  EXPECT_EQ(shell_calls(1), (std::vector<RecordingShell::Call>{{"open", "https://example.com/a b", ""}}));
  EXPECT_EQ(invoke(view, "greet", "{ name: 'World' }"), R"("Hello, World! You've been greeted from Native!")");
}

TEST_F(AccessTest, OtherWindowLabelsAreRefused) {
  // "main2" starts with the granted label and "Main" differs from it only by case, so a prefix
  // match or a case-blind one would let them through.
  for (const char* label : {"main2", "Main"}) {
    SCOPED_TRACE(label);
    View& view = open_local(label);
    EXPECT_EQ(invoke(view, "plugin:window|title"), refused("plugin:window|title"));
    EXPECT_EQ(invoke(view, "plugin:opener|open_url", "{ url: 'https://example.com/' }"),
              refused("plugin:opener|open_url"));
    close(view);
  }
  EXPECT_TRUE(shell_calls(0).empty());
}

TEST_F(AccessTest, RemotePageIsRefusedEveryGrantedCommandButNotGreetOrTheChannelFetch) {
  std::vector<std::string> granted;
  for (const auto& [name, entries] : list_.allowed_commands()) granted.push_back(name);
  // Pins the size of the built-in list, so a command added or removed there needs a change here.
  ASSERT_EQ(granted.size(), 87u);
  View& view = open_remote("main");

  // All 87 in one evaluation: each call's rejection text, in order.
  std::string names = "[";
  for (const auto& name : granted) names += json::quote(name) + ",";
  // Each name leaves a comma behind it, and the last one becomes the closing bracket: a and b give
  // ["a","b"].
  names.back() = ']';
  // Both outcomes of a call become a string, so Promise.all does not stop at the first refusal and
  // its results keep the order of the names. A call that got through would read "resolved" and
  // fail below.
  auto texts = view.eval("Promise.all(" + names +
                         ".map((c) => window.__BRIDGE_INTERNALS__.invoke(c, { url: 'https://example.com/', path: '/' })"
                         ".then(() => 'resolved', (e) => String(e))))");
  ASSERT_TRUE(texts.ok()) << texts.error().message;
  ASSERT_EQ(texts->as_array().size(), granted.size());
  for (std::size_t i = 0; i < granted.size(); ++i) {
    // The script returns the bare rejection text, so this compares without the "error: " that
    // invoke and refused put in front.
    EXPECT_EQ(texts->as_array()[i].as_string(), commands::not_allowed_by_acl(granted[i]));
  }

  EXPECT_EQ(invoke(view, "greet", "{ name: 'World' }"), R"("Hello, World! You've been greeted from Native!")");
  // The page names the queued data by its id in the request header and must get the same JSON
  // back.
  const auto data_id = queue_for_page(view, bridge::JsonText{R"({"fetched":true})"});
  EXPECT_EQ(invoke(view, "plugin:__BRIDGE_CHANNEL__|fetch",
                   "null, { headers: { 'Bridge-Channel-Id': '" + std::to_string(data_id) + "' } }"),
            R"({"fetched":true})");
  EXPECT_TRUE(shell_calls(0).empty());
}

// Links of every kind; a listener of the page's own, added after the opener's,
// records whether the opener took the click and keeps the page where it is.
constexpr std::string_view links = R"(
  <a id="external" href="https://example.com/new" target="_blank">external</a>
  <a id="mail" href="mailto:someone@example.com" target="_blank">mail</a>
  <a id="plain" href="https://example.com/plain">plain</a>
  <a id="same" href="/other.html" target="_blank">same origin</a>
  <a id="ftp" href="ftp://example.com/file" target="_blank">ftp</a>
  <a id="wrapped" href="https://example.com/wrapped" target="_blank"><span id="inner">inner</span></a>)";
constexpr std::string_view click_recorder = R"(
  window.__clicks = [];
  window.addEventListener('click', (e) => { window.__clicks.push(e.defaultPrevented); e.preventDefault(); });
  window.clickOn = (id, init) => {
    document.getElementById(id).dispatchEvent(new MouseEvent('click',
      Object.assign({ bubbles: true, cancelable: true, composed: true, button: 0 }, init || {})));
    return window.__clicks[window.__clicks.length - 1];
  };)";

TEST_F(AccessTest, ExternalLinksFromALocalPageOpenThroughTheOpener) {
  View& view = open_local("main", std::string(links), std::string(click_recorder));
  struct Click {
    const char* id;
    const char* init;
    bool taken;
  };
  // A plain left click is taken for an external https or mailto link with target _blank; Ctrl or
  // Shift does the same for a link without a target. "inner" is a span, so the link around it has
  // to be found. Same-origin and ftp links, the middle button, Alt and Meta are left alone.
  const Click clicks[] = {
      {"external", "{}", true},
      {"mail", "{}", true},
      {"inner", "{}", true},
      {"plain", "{ ctrlKey: true }", true},
      {"plain", "{ shiftKey: true }", true},
      {"plain", "{}", false},
      {"same", "{}", false},
      {"ftp", "{}", false},
      {"external", "{ button: 1 }", false},
      {"external", "{ altKey: true }", false},
      {"external", "{ metaKey: true }", false},
  };
  for (const Click& click : clicks) {
    auto taken = view.eval("window.clickOn(" + json::quote(click.id) + ", " + click.init + ")");
    ASSERT_TRUE(taken.ok()) << taken.error().message;
    EXPECT_EQ(taken->as_bool(), click.taken) << click.id << " " << click.init;
  }
  // One call for each of the five rows marked true, in click order: "inner" gives the URL of its
  // enclosing link, and "plain" comes twice, for Ctrl and for Shift.
  EXPECT_EQ(shell_calls(5), (std::vector<RecordingShell::Call>{{"open", "https://example.com/new", ""},
                                                               {"open", "mailto:someone@example.com", ""},
                                                               {"open", "https://example.com/wrapped", ""},
                                                               {"open", "https://example.com/plain", ""},
                                                               {"open", "https://example.com/plain", ""}}));
}

TEST_F(AccessTest, ExternalLinksFromTheRemotePageOpenNothing) {
  View& view = open_remote("main", std::string(links), std::string(click_recorder));
  // The opener's script prevents the navigation; the refused call opens nothing.
  auto taken = view.eval("window.clickOn('external')");
  ASSERT_TRUE(taken.ok()) << taken.error().message;
  EXPECT_TRUE(taken->as_bool());
  // Gives the page's open_url request up to two seconds to show up; the result is not checked. The
  // greet after it shows that the page still has a working bridge.
  view.wait_for_ipc([](const http::Request& r) { return r.uri.find("open_url") != std::string::npos; }, 2s);
  EXPECT_EQ(invoke(view, "greet", "{ name: 'x' }"), R"("Hello, x! You've been greeted from Native!")");
  EXPECT_TRUE(shell_calls(1, 500ms).empty());
}

}  // namespace
}  // namespace corvanel::e2e
