/*
 * Checks which addresses and paths the opener commands let through, and what the page is told
 * otherwise. The scope tests ask url_allowed and path_allowed directly; the plugin tests send an
 * Invoke through handle and look at both ends, the reply and the calls kept by a RecordingShell. A
 * request to open something passes argument parsing, then the scope, then the shell, and each
 * stage has its own error texts. Replies come from a task, so a test that queues tasks must run
 * them before it reads one.
 */
#include "commands/opener/opener_plugin.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "commands/access/builtin_access_list.h"
#include "commands/opener/link_click_script.h"
#include "commands/opener/opener_scope.h"
#include "helpers/recording_shell.h"

namespace corvanel::commands {
namespace {

using Call = RecordingShell::Call;

// The scope that the compiled-in access list gives the opener. The list is static, so it is built
// on the first call and kept for the run.
OpenerScope builtin_scope() {
  static const AccessList list = build_builtin_access_list().value();
  return *list.resolve_scopes<OpenerScopeEntry>({}, "opener");
}

TEST(OpenerScope, BuiltinScopeOpensTheFourLowerCaseSchemesWithoutAProgram) {
  const OpenerScope scope = builtin_scope();
  struct Case {
    const char* url;
    std::optional<std::string> with;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/a?b#c", std::nullopt, true},
      {"http://example.com", std::nullopt, true},
      {"mailto:someone@example.com", std::nullopt, true},
      {"tel:+123", std::nullopt, true},
      {"https://", std::nullopt, true},
      {"HTTPS://example.com", std::nullopt, false},
      {"Http://example.com", std::nullopt, false},
      {"file:///etc/passwd", std::nullopt, false},
      {"ftp://example.com", std::nullopt, false},
      {"javascript:alert(1)", std::nullopt, false},
      {"example.com", std::nullopt, false},
      {"https:example.com", std::nullopt, false},
      {" https://example.com", std::nullopt, false},
      {"https://example.com", std::string("firefox"), false},
      {"https://example.com", std::string(""), false},
  };
  for (const Case& c : cases) EXPECT_EQ(url_allowed(scope, c.url, c.with), c.allowed) << c.url;
  EXPECT_FALSE(path_allowed(scope, "/home/user/file.txt", std::nullopt));
}

// json_text must be valid JSON that converts to an entry; texts meant to fail are given to
// from_json directly.
OpenerScopeEntry scope_entry(const char* json_text) {
  Result<OpenerScopeEntry> entry = OpenerScopeEntry::from_json(*json::parse(json_text));
  EXPECT_TRUE(entry.ok()) << json_text;
  return *entry;
}

TEST(OpenerScope, DeniedEntriesFirstAndTheProgramRules) {
  OpenerScope scope;
  // With app true any program or none will do, a name allows just that name in the same case and
  // not a call without one, and false allows neither. The deny sits in the command's scope while
  // the allows are global: the blocked host matches both and is refused, so a denial in one scope
  // beats an allow in the other.
  scope.global.allow = {scope_entry(R"({"url":"https://*","app":true})"),
                        scope_entry(R"({"url":"mailto:*","app":"mailer"})"),
                        scope_entry(R"({"url":"tel:*","app":false})"),
                        scope_entry(R"({"path":"https://*"})")};
  scope.command.deny = {scope_entry(R"({"url":"https://blocked.example/*","app":true})")};
  struct Case {
    const char* url;
    std::optional<std::string> with;
    bool allowed;
  };
  const Case cases[] = {
      {"https://a.example/", std::nullopt, true},
      {"https://a.example/", std::string("any"), true},
      {"https://blocked.example/x", std::nullopt, false},
      {"https://blocked.example/x", std::string("any"), false},
      {"mailto:x", std::string("mailer"), true},
      {"mailto:x", std::string("Mailer"), false},
      {"mailto:x", std::nullopt, false},
      {"tel:1", std::nullopt, false},
      {"tel:1", std::string("dialer"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(url_allowed(scope, c.url, c.with), c.allowed) << c.url;
  EXPECT_TRUE(path_allowed(scope, "https://a", std::nullopt));  // the path entry matches paths only
}

TEST(OpenerScope, ValuesOfNeitherFormDoNotConvert) {
  // All of these are valid JSON, so the error comes from from_json: wrong types, neither url nor
  // path, or a pattern whose bracket is never closed.
  for (const char* bad : {R"("https://*")", R"({})", R"({"url":5})", R"({"url":"x","app":1})", R"({"url":"[x"})",
                          R"({"app":true})", "null"}) {
    EXPECT_FALSE(OpenerScopeEntry::from_json(*json::parse(bad)).ok()) << bad;
  }
}

// Runs the plugin's tasks when the test says so, to show that replies come
// from the task and not from handle().
struct Fixture {
  std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
  // Declared before plugin, so it is destroyed after it; the plugin's task runner pushes here
  // through the captured this. A Fixture must therefore stay where it is: a copy's plugin would go
  // on filling the first one's queue.
  std::deque<std::function<void()>> tasks;
  AccessList list = build_builtin_access_list().value();
  OpenerPlugin plugin{shell, [this](std::function<void()> task) { tasks.push_back(std::move(task)); }};

  Fixture() { plugin.use_access_list(list); }

  // The reply's JSON text ("null") on success, the rejection's text otherwise.
  std::string call(const std::string& command, bridge::InvokeBody body) {
    // Shared with the responder's callback, so a late reply still has a place to go after call
    // returns.
    auto response = std::make_shared<std::optional<bridge::InvokeResponse>>();
    bridge::Invoke invoke{{}, {"main", "main"}, bridge::InvokeResponder([response](bridge::InvokeResponse r) {
                            *response = std::move(r);
                          })};
    invoke.request.command = command;
    invoke.request.body = std::move(body);
    EXPECT_TRUE(plugin.handle(invoke)) << command;
    EXPECT_FALSE(response->has_value()) << "answered before its task ran";
    while (!tasks.empty()) {
      // Moved out and popped before it runs, so a task may queue another without disturbing the
      // one running; the loop goes on until none is left.
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
    if (!response->has_value()) return "<no reply>";
    const bridge::InvokeResponse& r = **response;
    if (r.success) return std::get<bridge::JsonText>(r.body).text;
    // A string failure is returned bare, without JSON quotes, so tests compare the message itself.
    return r.failure.is_string() ? r.failure.as_string() : json::write(r.failure);
  }
  std::string call(const std::string& command, const char* json_text) { return call(command, *json::parse(json_text)); }
};

TEST(OpenerPlugin, OpenUrlHandsAllowedAddressesToTheShellAndRefusesTheRest) {
  Fixture f;
  struct Case {
    const char* args;
    std::string reply;
  };
  // A null with counts as absent, keys are matched by case, and an array is answered as if the key
  // were missing. Newline and NUL come back raw in the message. The length 46 is 24 bytes of text,
  // 20 of address and 2 more, and must be given because the literal holds a zero byte.
  const Case cases[] = {
      {R"({"url":"https://example.com/x"})", "null"},
      {R"({"url":"mailto:a@example.com","with":null})", "null"},
      {R"({"url":"HTTPS://example.com"})", "Not allowed to open url HTTPS://example.com"},
      {R"x({"url":"javascript:alert(1)"})x", "Not allowed to open url javascript:alert(1)"},
      {R"({"url":"https://example.com","with":"firefox"})", "Not allowed to open url https://example.com with firefox"},
      {R"({"url":"https://example.com/\n"})", "Not allowed to open url https://example.com/\n"},
      {R"({"url":"https://example.com/\u0000x"})", std::string("Not allowed to open url https://example.com/\0x", 46)},
      {R"({})", "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {R"([1])", "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {R"({"URL":"https://x"})", "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {R"({"url":5})", "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string"},
      {R"({"url":1.5})",
       "invalid args `url` for command `open_url`: invalid type: floating point `1.5`, expected a string"},
      {R"({"url":"https://x","with":true})",
       "invalid args `with` for command `open_url`: invalid type: boolean `true`, expected a string"},
      {R"({"url":"https://x","with":["a"]})",
       "invalid args `with` for command `open_url`: invalid type: sequence, expected a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.call("open_url", c.args), c.reply) << c.args;
  // The two bytes spell an empty object, but a bytes payload isn't read as JSON, so the message
  // differs from the one for {}.
  EXPECT_EQ(f.call("open_url", http::Bytes{'{', '}'}),
            "invalid args `url` for command `open_url`: command open_url expected a value for key url but the IPC "
            "call used a bytes payload");
  // One Fixture serves all the cases, so this list shows that just the two allowed calls reached
  // the shell, each without a program.
  EXPECT_EQ(f.shell->calls(), (std::vector<Call>{{"open", "https://example.com/x", ""},
                                                 {"open", "mailto:a@example.com", ""}}));
}

TEST(OpenerPlugin, ShellFailuresReachThePageInTheSystemsWordsOrOurs) {
  using Kind = system::ShellError::Kind;
  struct Case {
    system::ShellError error;
    std::string reply;
  };
  // The code is shown in decimal for io and in hex for com. 0x80004005 is too large for a positive
  // int32, hence the cast: it is held as -2147467259 and printed as its unsigned bits. Without a
  // system text the code stands alone, with no brackets.
  const Case cases[] = {
      {{Kind::io, "Access is denied.", 5}, "Access is denied. (os error 5)"},
      {{Kind::com, "Unspecified error", static_cast<std::int32_t>(0x80004005)}, "Unspecified error (0x80004005)"},
      {{Kind::com, "", static_cast<std::int32_t>(0x80004005)}, "0x80004005"},
      {{Kind::exit_status, "xdg-open", 4}, "xdg-open failed with exit status 4"},
      {{Kind::exit_status, "gio", -1}, "gio failed with exit status -1"},
      {{Kind::refused_target, "-x"}, "cannot open -x"},
      {{Kind::no_program}, "no program named"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.shell->fail_next(c.error);
    EXPECT_EQ(f.call("open_url", R"({"url":"https://example.com"})"), c.reply);
  }
}

TEST(OpenerPlugin, OpensNothingWithoutAnAccessList) {
  auto shell = std::make_shared<RecordingShell>();
  // Runs the task at once, so the reply is there when handle returns and the responder's lambda
  // may capture locals by reference.
  OpenerPlugin plugin(shell, [](std::function<void()> task) { task(); });
  std::string reply;
  bridge::Invoke invoke{{}, {"main", "main"}, bridge::InvokeResponder([&](bridge::InvokeResponse r) {
                          reply = r.failure.is_string() ? r.failure.as_string() : "";
                        })};
  invoke.request.command = "open_url";
  invoke.request.body = *json::parse(R"({"url":"https://example.com"})");
  ASSERT_TRUE(plugin.handle(invoke));
  EXPECT_EQ(reply, "Not allowed to open url https://example.com");
  EXPECT_TRUE(shell->calls().empty());
}

TEST(OpenerPlugin, OpenPathRefusesEveryPath) {
  Fixture f;
  EXPECT_EQ(f.call("open_path", R"({"path":"/home/user/a.txt"})"), "Not allowed to open path /home/user/a.txt");
  EXPECT_EQ(f.call("open_path", R"({"path":"/tmp","with":"sh"})"), "Not allowed to open path /tmp with sh");
  // The argument's type is checked before the scope, so null gets a type error and not a refusal.
  EXPECT_EQ(f.call("open_path", R"({"path":null})"),
            "invalid args `path` for command `open_path`: invalid type: null, expected a string");
  EXPECT_TRUE(f.shell->calls().empty());
}

TEST(OpenerPlugin, RevealShowsTheCanonicalItemInItsParent) {
  Fixture f;
  // The folder shown is the parent of the canonical path, not of the text the page sent, and / has
  // no parent to show. /missing is given no canonical path, so its reply is a not-found error.
  f.shell->set_canonical("docs/../docs/a.txt", std::string("/home/user/docs/a.txt"));
  f.shell->set_canonical("/", std::string("/"));
  f.shell->set_canonical("/top", std::string("/top"));
  EXPECT_EQ(f.call("reveal_item_in_dir", R"({"path":"docs/../docs/a.txt"})"), "null");
  EXPECT_EQ(f.call("reveal_item_in_dir", R"({"path":"/top"})"), "null");
  EXPECT_EQ(f.call("reveal_item_in_dir", R"({"path":"/"})"), "Path doesn't have a parent: /");
  EXPECT_EQ(f.call("reveal_item_in_dir", R"({"path":"/missing"})"), "No such file or directory (os error 2)");
  // Given a canonical path on purpose: the shell has an answer for this text, so the refusal must
  // come from a check for the NUL. The length 6 keeps that byte in the string.
  f.shell->set_canonical(std::string("/top\0x", 6), std::string("/top"));
  EXPECT_EQ(f.call("reveal_item_in_dir", R"({"path":"/top\u0000x"})"), "path contains a NUL character");
  EXPECT_EQ(f.call("reveal_item_in_dir", R"({"path":7})"),
            "invalid args `path` for command `reveal_item_in_dir`: invalid type: integer `7`, expected path string");
  EXPECT_EQ(f.shell->calls(), (std::vector<Call>{{"show_in_folder", "/home/user/docs", "/home/user/docs/a.txt"},
                                                 {"show_in_folder", "/", "/top"}}));
}

TEST(OpenerPlugin, LeavesOtherCommandsUntouchedAndCarriesTheLinkScript) {
  Fixture f;
  bool answered = false;
  bridge::Invoke invoke{{}, {"main", "main"}, bridge::InvokeResponder([&](bridge::InvokeResponse) { answered = true; })};
  invoke.request.command = "open";
  // A command that isn't the plugin's own is handed back with false, unanswered and with no task
  // queued, so it can still be answered elsewhere.
  EXPECT_FALSE(f.plugin.handle(invoke));
  EXPECT_FALSE(invoke.responder.answered());
  EXPECT_TRUE(f.tasks.empty());
  EXPECT_FALSE(answered);

  EXPECT_EQ(f.plugin.name(), "opener");
  ASSERT_TRUE(f.plugin.page_script().has_value());
  EXPECT_EQ(*f.plugin.page_script(), scripts::link_click);
  // The script calls the command by its full name while handle gets the bare open_url, so a rename
  // has to be made in both.
  EXPECT_NE(scripts::link_click.find("'plugin:opener|open_url'"), std::string_view::npos);
}

}  // namespace
}  // namespace corvanel::commands
