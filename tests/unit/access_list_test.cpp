/*
 * Tests who may run which command, from the page's URL to the scopes a command receives.
 * classify_origin makes the URL a local or remote origin, check_access keeps the entries for that
 * origin whose window or web view pattern fits, and decide_access turns the outcome into success
 * or a refusal message. resolve_scopes then converts the scope values of the kept entries. The
 * built-in list is compared with tables written by hand, while the other tests build small lists
 * with the helpers make_url, pattern and entry.
 */
#include "commands/access/access_list.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <sstream>

#include "commands/access/access_decision.h"
#include "commands/access/builtin_access_list.h"
#include "commands/access/call_origin.h"
#include "support/builtin_manifests_test_helper.h"

namespace corvanel::commands {
namespace {

// A port left out stays empty and is not filled in with 80 or 443, so a test can tell a URL
// without a port from one that names it.
Url make_url(std::string scheme, std::string host, std::optional<std::uint16_t> port = std::nullopt,
             std::string path = "/") {
  Url url;
  url.scheme = std::move(scheme);
  url.host = std::move(host);
  url.port = port;
  url.path = std::move(path);
  return url;
}

// For the case where scheme and host are right but a user name in the URL still makes it not
// local.
Url with_user(Url url) {
  url.username = "user";
  return url;
}

// These two live as long as the program because call origins and case tables hold pointers to
// them.
const Url local_page = make_url("http", "bridge.localhost");
const Url remote_page = make_url("https", "app.corvanel.example", std::nullopt, "/app/index.html");

AccessList builtin_list() {
  Result<AccessList> list = build_builtin_access_list();
  // EXPECT and not ASSERT, since ASSERT returns without a value and so does not compile in a
  // function that returns one.
  EXPECT_TRUE(list.ok()) << (list.ok() ? "" : list.error().message);
  return std::move(*list);
}

// The commands the main window's grant allows, written out independently of
// the manifests they are derived from.
std::set<std::string> expected_allowed_commands() {
  const std::pair<const char*, const char*> groups[] = {
      {"app", "identifier name bridge_version version"},
      {"event", "emit emit_to listen unlisten"},
      {"image", "from_bytes from_path new rgba size"},
      {"menu",
       "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
       "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
       "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
      {"opener", "open_url reveal_item_in_dir"},
      {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
      {"resources", "close"},
      {"tray",
       "get_by_id new remove_by_id set_icon set_icon_as_template set_menu set_show_menu_on_left_click "
       "set_temp_dir_path set_title set_tooltip set_visible"},
      {"webview", "get_all_webviews internal_toggle_devtools webview_position webview_size"},
      {"window",
       "available_monitors current_monitor cursor_position get_all_windows inner_position inner_size "
       "internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled is_focused is_fullscreen "
       "is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible monitor_from_point "
       "outer_position outer_size primary_monitor scale_factor theme title"},
  };
  std::set<std::string> out;
  for (auto [plugin, commands] : groups) {
    // Splits the words at white space and puts the plugin in front: app with "identifier name"
    // gives plugin:app|identifier and plugin:app|name.
    std::istringstream words(commands);
    for (std::string command; words >> command;) out.insert("plugin:" + std::string(plugin) + "|" + command);
  }
  return out;
}

TEST(BuiltinAccessList, DerivedTableIsExactlyTheGrantedCommands) {
  const AccessList list = builtin_list();
  std::set<std::string> derived;
  for (const auto& [name, entries] : list.allowed_commands()) {
    derived.insert(name);
    // Exactly one entry per command, so a command granted twice would fail here even though the
    // set of names would look the same.
    ASSERT_EQ(entries.size(), 1u) << name;
    const AccessEntry& entry = entries.front();
    EXPECT_EQ(entry.context.kind, EntryContext::Kind::local) << name;
    ASSERT_EQ(entry.window_patterns.size(), 1u) << name;
    EXPECT_EQ(entry.window_patterns.front().text(), "main") << name;
    // With no web view pattern, access rests on the window's label alone: any web view inside the
    // window main qualifies.
    EXPECT_TRUE(entry.webview_patterns.empty()) << name;
    EXPECT_FALSE(entry.scope_id.has_value()) << name;
  }
  // The groups written out above add up to the same number: 4 + 4 + 5 + 22 + 2 + 8 + 1 + 11 + 4 +
  // 26 = 87.
  EXPECT_EQ(derived.size(), 87u);
  EXPECT_EQ(derived, expected_allowed_commands());
  // The lookup table was laid out by the compiler: every name must be found
  // through it at run time, not only listed.
  for (const std::string& name : derived) {
    EXPECT_TRUE(decide_access(list, name, "main", "main", local_page, default_local_origins()).ok()) << name;
  }
  // The built-in list refuses by leaving a command out, not by denying it, and none of its
  // commands has a scope of its own.
  EXPECT_TRUE(list.denied_commands().empty());
  EXPECT_TRUE(list.command_scopes().empty());
}

TEST(BuiltinAccessList, ElevenManifestsAndTheOpenerScope) {
  const AccessList list = builtin_list();
  const Result<Manifests> built = test::build_builtin_manifests();
  ASSERT_TRUE(built.ok()) << built.error().message;
  const Manifests& manifests = *built;
  const std::pair<const char*, std::size_t> rule_counts[] = {
      {"core", 0},       {"core:app", 22},  {"core:event", 8},     {"core:image", 10},
      {"core:menu", 44}, {"core:path", 16}, {"core:resources", 2}, {"core:tray", 22},
      {"core:webview", 34}, {"core:window", 148}, {"opener", 7},
  };
  // Together with the lookup of eleven different keys below, this size leaves no room for a
  // manifest the table does not name.
  ASSERT_EQ(manifests.size(), 11u);
  for (auto [key, count] : rule_counts) {
    const auto manifest = manifests.find(key);
    ASSERT_NE(manifest, manifests.end()) << key;
    EXPECT_EQ(manifest->second.rules.size(), count) << key;
    ASSERT_TRUE(manifest->second.default_group.has_value()) << key;
    EXPECT_EQ(manifest->second.default_group->identifier, "default");
    // The default group is held apart from the named groups, so this is empty although a default
    // exists.
    EXPECT_TRUE(manifest->second.groups.empty());
  }
  const PermissionManifest& window = manifests.at("core:window");
  // A deny rule fills only the denied side. It must not also allow its command or bring a scope.
  const PermissionRule& set_title = window.rules.at("deny-set-title");
  EXPECT_TRUE(set_title.commands_allowed.empty());
  EXPECT_EQ(set_title.commands_denied, std::vector<std::string>{"set_title"});
  EXPECT_FALSE(set_title.scope_allow.has_value());

  // A rule may name no command at all, neither allowed nor denied.
  const PermissionRule& urls = manifests.at("opener").rules.at("allow-default-urls");
  EXPECT_TRUE(urls.commands_allowed.empty() && urls.commands_denied.empty());
  // The list carries the grant's outcome, not the manifests it came from.
  EXPECT_TRUE(list.manifests().empty());
  EXPECT_FALSE(list.has_app_manifest());

  ASSERT_EQ(list.global_scopes().size(), 1u);
  // Global scopes are filed under the plugin's name, the same key that resolve_scopes takes as its
  // second argument.
  const ScopeValues& opener = list.global_scopes().at("opener");
  ASSERT_EQ(opener.allow.size(), 4u);
  const char* patterns[] = {"mailto:*", "tel:*", "http://*", "https://*"};
  for (std::size_t i = 0; i < 4; ++i) {
    // Comparing the written JSON also catches an extra member or another type, which a look at url
    // alone would miss.
    EXPECT_EQ(json::write(opener.allow[i]), std::string(R"({"url":")") + patterns[i] + "\"}");
  }
  EXPECT_TRUE(opener.deny.empty());
}

// Each text has to be one complete JSON value by itself. A comma or bracket inside a string, as in
// "a,b" or "]", is part of that value and splits nothing.
TEST(BuiltinAccessList, ScopeTextsAreOneValueEach) {
  struct Case {
    std::vector<std::string_view> texts;
    std::optional<std::string> written;  // the values as one array; nothing: refused
  };
  // The refused rows include texts that could pass if they were simply joined into an array: "1,2"
  // would count as two values, and "2]" would close the array early.
  const Case cases[] = {
      {{}, "[]"},
      {{R"({"url":"a,b"})", "1", R"("]")"}, R"([{"url":"a,b"},1,"]"])"},
      {{"1,2"}, std::nullopt},
      {{"1", ""}, std::nullopt},
      {{"[1"}, std::nullopt},
      {{"1", "2]"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Result<std::vector<json::Value>> parsed = parse_builtin_json(c.texts);
    // Must stop the test on a mismatch, because the next line reads c.written whenever the parse
    // succeeded.
    ASSERT_EQ(parsed.ok(), c.written.has_value()) << ::testing::PrintToString(c.texts);
    if (parsed) EXPECT_EQ(json::write(json::Value(json::Array(*parsed))), *c.written);
  }
}

TEST(ClassifyOrigin, LocalOnlyForTheHostsOwnOrigins) {
  const LocalOrigins plain = default_local_origins();
  // The same two names as local schemes, but with https as the scheme word. Exactly one of http
  // and https is local under a given setting, as the paired rows below show.
  const LocalOrigins https = {{"bridge", "ipc"}, true};
  struct Case {
    Url url;
    // Points to one of the two settings above, so that the same URL can be tried under both.
    const LocalOrigins* local;
    bool is_local;
  };
  const Case cases[] = {
      {make_url("http", "bridge.localhost"), &plain, true},
      {make_url("http", "bridge.localhost", std::nullopt, "/deep/page.html"), &plain, true},
      // Another port, or the other scheme word, is another process.
      {make_url("http", "bridge.localhost", 8080, "/deep/page.html"), &plain, false},
      {make_url("https", "bridge.localhost"), &plain, false},
      {make_url("https", "bridge.localhost", 4443), &plain, false},
      {make_url("http", "bridge.localhost"), &https, false},
      {make_url("https", "bridge.localhost"), &https, true},
      {make_url("https", "bridge.localhost", 8443), &https, false},
      {make_url("http", "ipc.localhost", 18417), &plain, false},
      {make_url("http", "bridge.localhost."), &plain, false},
      {with_user(make_url("http", "bridge.localhost")), &plain, false},
      {make_url("http", "ipc.localhost"), &plain, true},
      {make_url("https", "ipc.localhost"), &plain, false},  // scheme word is http
      {make_url("https", "ipc.localhost"), &https, true},
      {make_url("http", "ipc.localhost"), &https, false},
      {make_url("http", "bridge.localhost.example.com"), &plain, false},
      {make_url("http", "bridge.localhostx"), &plain, false},
      {make_url("http", "ipc.example.com"), &plain, false},
      {make_url("http", "ipc.localhost.example.com"), &plain, false},
      {make_url("http", "other.localhost"), &plain, false},
      {make_url("http", "localhost"), &plain, false},
      {make_url("http", "127.0.0.1"), &plain, false},
      {make_url("http", "[::1]"), &plain, false},
      {make_url("ftp", "bridge.localhost"), &plain, false},
      {make_url("ws", "bridge.localhost"), &plain, false},
      {make_url("bridge", "localhost"), &plain, false},
      {make_url("https", "app.corvanel.example", std::nullopt, "/app/index.html"), &plain, false},
  };
  for (const Case& c : cases) {
    const CallOrigin origin = classify_origin(c.url, *c.local);
    EXPECT_EQ(origin.is_local(), c.is_local) << c.url.scheme << "://" << c.url.host.value_or("");
    if (!c.is_local) {
      // A remote origin must carry the page's URL, since remote entries are matched against it.
      // The pointer is checked before the next line follows it.
      ASSERT_NE(origin.url, nullptr);
      EXPECT_EQ(*origin.url, c.url);
    }
  }
}

// The text must be a valid pattern, as the compiled result is taken without a check.
WildcardPattern pattern(std::string_view text) { return *WildcardPattern::compile(text); }

// By default the entry is for local pages and has no scope. Several tests use the scope id only as
// a mark, to tell which entries were kept; in the ScopeResolution tests it is the key into the
// command scopes.
AccessEntry entry(std::vector<std::string> windows, std::vector<std::string> webviews,
                  EntryContext context = EntryContext::local(), std::optional<std::uint64_t> scope = std::nullopt) {
  AccessEntry out;
  out.context = std::move(context);
  for (const auto& w : windows) out.window_patterns.push_back(pattern(w));
  for (const auto& v : webviews) out.webview_patterns.push_back(pattern(v));
  out.scope_id = scope;
  return out;
}

// An entry is kept if a web view pattern fits the web view's label or a window pattern fits the
// window's label; one of the two is enough.
TEST(CheckAccess, WebviewPatternsFirstThenWindowPatterns) {
  CommandTable allowed;
  // The scope ids 1 and 2 mark the two entries, so that the cases can say which of them was kept.
  allowed["plugin:x|a"] = {entry({"main"}, {"panel-*"}, EntryContext::local(), 1),
                           entry({"tool?"}, {}, EntryContext::local(), 2)};
  const AccessList list({}, std::move(allowed), {}, {}, {});
  const CallOrigin local{CallOrigin::Kind::local, nullptr};
  struct Case {
    const char* window;
    const char* webview;
    std::vector<std::uint64_t> kept_scopes;
  };
  // The ? stands for exactly one character: tool1 and tools fit tool?. Labels are compared with
  // case, so Main is refused, and main has no wildcard, so main2 is refused too.
  const Case cases[] = {
      {"main", "main", {1}},           // window pattern of the first entry
      {"other", "panel-left", {1}},    // web-view pattern alone suffices
      {"main", "panel-1", {1}},
      {"tool1", "x", {2}},
      {"main", "tool1", {1}},          // a web view labelled tool1 is not a window
      {"Main", "main", {}},
      {"main2", "x", {}},
      {"tools", "tool12", {2}},
  };
  for (const Case& c : cases) {
    auto kept = list.check_access("plugin:x|a", c.window, c.webview, local);
    std::vector<std::uint64_t> scopes;
    if (kept) {
      for (const AccessEntry& e : *kept) scopes.push_back(*e.scope_id);
    }
    EXPECT_EQ(scopes, c.kept_scopes) << c.window << " / " << c.webview;
    // When no entry fits, the result is empty rather than a list with nothing in it, so callers
    // can test the result itself.
    EXPECT_EQ(kept.has_value(), !c.kept_scopes.empty());
  }
  // Command names are compared with case as well.
  EXPECT_FALSE(list.check_access("plugin:x|A", "main", "main", local));
  // Window and web view fit here, but both entries are for local pages and the call comes from a
  // remote one.
  EXPECT_FALSE(list.check_access("plugin:x|a", "main", "main", {CallOrigin::Kind::remote, &remote_page}));
}

TEST(CheckAccess, DeniedEntriesWinForTheirContextOnly) {
  CommandTable allowed;
  allowed["plugin:x|a"] = {entry({"main"}, {}),
                           entry({"main"}, {}, EntryContext::remote(*UrlPattern::compile("https://*.example/*")))};
  CommandTable denied;
  // Denied only for local pages, and for windows the allowed entries never
  // cover: a denial looks at the context alone.
  denied["plugin:x|a"] = {entry({"elsewhere"}, {})};
  const AccessList list({}, std::move(allowed), std::move(denied), {}, {});

  // Refused although the first allowed entry fits: the denial is for local pages, and its window
  // pattern, elsewhere, is not consulted.
  EXPECT_FALSE(list.check_access("plugin:x|a", "main", "main", {CallOrigin::Kind::local, nullptr}));
  const Url matching = make_url("https", "app.example", {}, "/p");
  // Not covered by the remote entry's URL pattern. This separates a call refused for lack of an
  // entry from one refused by a denial.
  const Url other = make_url("https", "app.other", {}, "/p");
  const auto remote = list.check_access("plugin:x|a", "main", "main", {CallOrigin::Kind::remote, &matching});
  ASSERT_TRUE(remote.has_value());
  // Only the remote entry is handed back; the local one for the same window must not come along.
  ASSERT_EQ(remote->size(), 1u);
  EXPECT_EQ(remote->front().context.kind, EntryContext::Kind::remote);
  EXPECT_FALSE(list.check_access("plugin:x|a", "main", "main", {CallOrigin::Kind::remote, &other}));
}

// Entries of both contexts, interleaved, over many commands: a call keeps
// the entries of its own origin's class in the order they were given, and
// the tables read back as given, whatever the lookup inside the list.
TEST(CheckAccess, MixedContextsKeepTheirOrderAcrossManyCommands) {
  // Scope numbers are the marks by which the checks below recognise entries and their order.
  const auto remote = [](std::uint64_t scope) {
    return entry({"main"}, {}, EntryContext::remote(*UrlPattern::compile("https://*.example/*")), scope);
  };
  CommandTable allowed;
  CommandTable denied;
  // 200 commands over seven plugin names, each with the entries 1 to 4 in turn remote and local. A
  // local call must get 2 and 4, a remote one 1 and 3.
  for (int i = 0; i < 200; ++i) {
    allowed["plugin:g" + std::to_string(i % 7) + "|c" + std::to_string(i)] = {
        remote(1), entry({"main"}, {}, EntryContext::local(), 2), remote(3), entry({"main"}, {}, EntryContext::local(), 4)};
  }
  denied["plugin:g0|c0"] = {remote(9)};
  denied["plugin:only|denied"] = {entry({"main"}, {})};
  // The tables are copied, not moved, because allowed is compared with what the list gives back at
  // the end.
  const AccessList list({}, allowed, denied, {}, {});

  const Url matching = make_url("https", "app.example", {}, "/p");
  const CallOrigin local{CallOrigin::Kind::local, nullptr};
  const CallOrigin remote_origin{CallOrigin::Kind::remote, &matching};
  // A refusal comes out as an empty vector, so refusals and kept entries can be compared in the
  // same way.
  const auto scopes_of = [&](const std::string& command, const CallOrigin& origin) {
    std::vector<std::uint64_t> scopes;
    if (auto kept = list.check_access(command, "main", "main", origin)) {
      for (const AccessEntry& e : *kept) scopes.push_back(*e.scope_id);
    }
    return scopes;
  };
  // Starts at 1 because command 0 has a remote denial and is checked separately after the loop.
  for (int i = 1; i < 200; ++i) {
    const std::string command = "plugin:g" + std::to_string(i % 7) + "|c" + std::to_string(i);
    EXPECT_EQ(scopes_of(command, local), (std::vector<std::uint64_t>{2, 4})) << command;
    EXPECT_EQ(scopes_of(command, remote_origin), (std::vector<std::uint64_t>{1, 3})) << command;
    // grants gives only yes or no, and must agree with what check_access found for the same call.
    EXPECT_TRUE(list.grants(command, "main", "main", remote_origin)) << command;
    EXPECT_FALSE(list.grants(command, "other", "other", local)) << command;
  }
  // A remote denial refuses remote pages only; a command that is only denied
  // is granted to nobody.
  EXPECT_EQ(scopes_of("plugin:g0|c0", local), (std::vector<std::uint64_t>{2, 4}));
  EXPECT_TRUE(scopes_of("plugin:g0|c0", remote_origin).empty());
  EXPECT_FALSE(list.check_access("plugin:only|denied", "main", "main", local));
  // The loop above stops at c199, so this name is in neither table and must be refused like any
  // unknown command.
  EXPECT_FALSE(list.grants("plugin:g0|c200", "main", "main", local));

  const CommandTable allowed_back = list.allowed_commands();
  ASSERT_EQ(allowed_back.size(), allowed.size());
  for (const auto& [name, entries] : allowed) {
    // Compares the scope marks in sequence, so entries that were regrouped by context for the
    // lookup and not put back in order would show up here.
    std::vector<std::uint64_t> given;
    std::vector<std::uint64_t> read;
    for (const AccessEntry& e : entries) given.push_back(*e.scope_id);
    for (const AccessEntry& e : allowed_back.at(name)) read.push_back(*e.scope_id);
    EXPECT_EQ(read, given) << name;
  }
  EXPECT_EQ(list.denied_commands().size(), 2u);
}

// The built-in list's slots are hashed by the compiler and looked up with the
// hash run at run time, which reads the bytes past the last whole eight at
// once: both must agree for every length of tail.
TEST(CommandIndex, HashIsTheSameAtCompileAndRunTime) {
  // 29 characters, hashed at each length from 0 to 29, so every tail of 0 to 7 bytes after the
  // whole eights occurs at least three times.
  static constexpr std::string_view text = "plugin:window|internal_toggle";
  // Being constexpr, the table has to be computed during compilation; a hash that could not run
  // there would fail the build and not the test.
  static constexpr auto compiled = [] {
    std::array<std::uint64_t, text.size() + 1> out{};
    for (std::size_t length = 0; length <= text.size(); ++length) out[length] = CommandIndex::hash(text.substr(0, length));
    return out;
  }();
  // A std::string filled at run time is not a constant, so the calls below take the run-time path.
  const std::string runtime(text);
  for (std::size_t length = 0; length <= text.size(); ++length) {
    EXPECT_EQ(CommandIndex::hash(std::string_view(runtime).substr(0, length)), compiled[length]) << length;
  }
}

TEST(AccessDecision, BuiltinListGrantsLocalMainPagesOnly) {
  const AccessList list = builtin_list();
  const LocalOrigins local = default_local_origins();
  struct Case {
    const char* command;
    const char* window;
    const char* webview;
    const Url* url;
    bool allowed;
  };
  // Calls may also come from the ipc origin, which counts as local just as the page's own origin
  // does.
  const Url ipc_origin = make_url("http", "ipc.localhost");
  const Url local_https_port = make_url("https", "bridge.localhost", 9443);
  // Three kinds of name meet here. Plugin commands need an entry, and malformed ones such as
  // plugin: or title|extra find none. The channel's fetch passes for any page and window, but only
  // in this exact spelling. Names without the plugin: prefix pass from anywhere, as this list has
  // no application manifest.
  const Case cases[] = {
      {"plugin:window|title", "main", "main", &local_page, true},
      {"plugin:window|title", "main", "main", &local_https_port, false},
      {"plugin:window|title", "main", "main", &ipc_origin, true},
      {"plugin:window|title", "main", "main", &remote_page, false},
      {"plugin:window|title", "main2", "main2", &local_page, false},
      {"plugin:window|title", "Main", "Main", &local_page, false},
      {"plugin:window|internal_toggle_maximize", "main", "main", &local_page, true},
      {"plugin:window|start_dragging", "main", "main", &local_page, false},
      {"plugin:window|set_title", "main", "main", &local_page, false},
      {"plugin:opener|open_url", "main", "main", &local_page, true},
      {"plugin:opener|open_url", "main", "main", &remote_page, false},
      {"plugin:opener|open_path", "main", "main", &local_page, false},
      {"plugin:tray|new", "main", "main", &local_page, true},
      {"plugin:window", "main", "main", &local_page, false},
      {"plugin:Window|title", "main", "main", &local_page, false},
      {"plugin:window|title|extra", "main", "main", &local_page, false},
      {"plugin:", "main", "main", &local_page, false},
      {"plugin:__BRIDGE_CHANNEL__|fetch", "main", "main", &remote_page, true},
      {"plugin:__BRIDGE_CHANNEL__|fetch", "other", "other", &local_page, true},
      {"plugin:__BRIDGE_CHANNEL__|Fetch", "main", "main", &remote_page, false},
      {"greet", "main", "main", &remote_page, true},
      {"greet", "other", "other", &local_page, true},
      {"anything", "main", "main", &remote_page, true},
  };
  // The hook is given no local origins, yet must decide as decide_access does with the default
  // ones, down to the same message.
  const AccessHook hook = make_access_hook(list);
  for (const Case& c : cases) {
    Result<void> decision = decide_access(list, c.command, c.window, c.webview, *c.url, local);
    Result<void> hooked = hook(c.command, c.window, c.webview, *c.url);
    EXPECT_EQ(decision.ok(), c.allowed) << c.command << " from " << c.url->host.value_or("");
    EXPECT_EQ(hooked.ok(), c.allowed) << c.command;
    if (!c.allowed) {
      // The message names the command but not the cause, so a wrong window, a remote page and an
      // unknown command all read alike.
      EXPECT_EQ(decision.error().message, std::string("Command ") + c.command + " not allowed by ACL");
      EXPECT_EQ(hooked.error().message, decision.error().message);
    }
  }
}

TEST(AccessDecision, AnApplicationManifestSubjectsApplicationCommandsToTheList) {
  Manifests manifests;
  // An empty manifest is enough: its presence under this key is what puts application commands
  // under the list.
  manifests.emplace(std::string(app_manifest_key), PermissionManifest{});
  CommandTable allowed;
  allowed["greet"] = {entry({"main"}, {})};
  const AccessList list(std::move(manifests), std::move(allowed), {}, {}, {});
  ASSERT_TRUE(list.has_app_manifest());
  const LocalOrigins local = default_local_origins();
  EXPECT_TRUE(decide_access(list, "greet", "main", "main", local_page, local).ok());
  // The entry for greet is for local pages only, so the remote page is now refused, while without
  // the manifest the same call is allowed.
  Result<void> refused = decide_access(list, "greet", "main", "main", remote_page, local);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "Command greet not allowed by ACL");
}

// A scope type that counts its conversions and refuses non-strings.
struct Tag {
  std::string text;
  // Shared by all tests that use Tag, so a test that counts has to reset it first.
  static inline int conversions = 0;
  static Result<Tag> from_json(const json::Value& value) {
    // Counted before the type check, so refused values count as conversions too.
    ++conversions;
    if (!value.is_string()) return make_error("expected a string");
    return Tag{value.as_string()};
  }
};

std::vector<std::string> texts(const std::vector<Tag>& tags) {
  std::vector<std::string> out;
  for (const Tag& t : tags) out.push_back(t.text);
  return out;
}

TEST(ScopeResolution, UnitesCommandScopesInEntryOrderAndCachesConversions) {
  CommandScopes command_scopes;
  // The first list is what the scope allows, the second what it denies.
  command_scopes[7] = {{"a", "b"}, {"x"}};
  command_scopes[3] = {{"c"}, {}};
  GlobalScopes global_scopes;
  global_scopes["plug"] = {{"g"}, {"h"}};
  const AccessList list({}, {}, {}, std::move(command_scopes), std::move(global_scopes));
  // The entries name scope 7 before scope 3, and the one between them has none. The expected a, b,
  // c therefore follows the entries; going by scope number would give c, a, b.
  const std::vector<AccessEntry> entries = {entry({"main"}, {}, EntryContext::local(), 7), entry({"main"}, {}),
                                            entry({"main"}, {}, EntryContext::local(), 3)};
  Tag::conversions = 0;
  for (int round = 0; round < 3; ++round) {
    Result<ResolvedScopes<Tag>> scopes = list.resolve_scopes<Tag>(entries, "plug");
    ASSERT_TRUE(scopes.ok());
    EXPECT_EQ(texts(scopes->command.allow), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(texts(scopes->command.deny), (std::vector<std::string>{"x"}));
    EXPECT_EQ(texts(scopes->global.allow), (std::vector<std::string>{"g"}));
    EXPECT_EQ(texts(scopes->global.deny), (std::vector<std::string>{"h"}));
  }
  // Four command values (a, b, x, c) and two global ones (g, h). Converting again in each of the
  // three rounds would make 18.
  EXPECT_EQ(Tag::conversions, 6);  // each value once, whatever the number of calls

  // No entries and a plugin without global scopes give empty scopes, not an error.
  Result<ResolvedScopes<Tag>> none = list.resolve_scopes<Tag>({}, "other");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->command.allow.empty() && none->global.allow.empty() && none->global.deny.empty());
}

TEST(ScopeResolution, AValueThatDoesNotConvertFailsTheCommand) {
  GlobalScopes global_scopes;
  // The first value converts and the second, a number, does not. One bad value fails the whole
  // call, so a command never runs with part of its scope.
  global_scopes["plug"] = {{"fine", 5}, {}};
  const AccessList list({}, {}, {}, {}, std::move(global_scopes));
  // The second round shows that a failure is reported again and is not hidden by what the first
  // round left in the cache.
  for (int round = 0; round < 2; ++round) {
    Result<ResolvedScopes<Tag>> scopes = list.resolve_scopes<Tag>({}, "plug");
    ASSERT_FALSE(scopes.ok());
    EXPECT_EQ(scopes.error().message, "error deserializing scope: expected a string");
  }
}

}  // namespace
}  // namespace corvanel::commands

namespace corvanel::commands {
namespace {

TEST(UrlPattern, MatchesComponentsAndRefusesSyntaxItDoesNotSupport) {
  struct Case {
    const char* pattern;
    Url url;
    bool matches;
  };
  // The * before .example.com needs something in front of the dot, so example.com itself does not
  // fit. A pattern without a port refuses a URL with port 8443, while a pattern without a path
  // accepts any path.
  const Case cases[] = {
      {"https://*.example.com/*", make_url("https", "app.example.com", {}, "/a/b"), true},
      {"https://*.example.com/*", make_url("https", "example.com", {}, "/"), false},
      {"https://*.example.com/*", make_url("http", "app.example.com", {}, "/"), false},
      {"https://app.example.com/*", make_url("https", "app.example.com", 8443, "/"), false},
      {"https://app.example.com:8443/*", make_url("https", "app.example.com", 8443, "/"), true},
      {"https://app.example.com", make_url("https", "app.example.com", {}, "/any/path"), true},
      {"https://app.example.com/app/*", make_url("https", "app.example.com", {}, "/other"), false},
  };
  for (const Case& c : cases) {
    Result<UrlPattern> pattern = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern;
    EXPECT_EQ(pattern->matches(c.url), c.matches) << c.pattern << " against " << c.url.host.value_or("");
  }
  // Unsupported syntax must fail when the pattern is compiled. Taken as plain text it would give a
  // rule that silently matches something other than what was written.
  for (const char* unsupported : {"example.com", "https://example.com/:id", "https://example.com/(a|b)",
                                  "https://{www.}?example.com", "https://user@example.com"}) {
    EXPECT_FALSE(UrlPattern::compile(unsupported).ok()) << unsupported;
  }
}

}  // namespace
}  // namespace corvanel::commands
