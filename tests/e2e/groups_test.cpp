// The built-in command groups as pages meet them, in the real engine: every
// allowed command of app, path, window, webview, image and resources called
// once from the local page, with its answer checked, and refused to the
// remote page by the access list.
#include <fstream>

#include "bridge_fixture.h"
#include "commands/access/access_decision.h"
#include "commands/access/builtin_access_list.h"
#include "commands/groups/command_group.h"

namespace corvanel::e2e {
namespace {

// 1x1, one opaque pixel (10, 20, 30).
constexpr const char* one_pixel_png =
    "[137,80,78,71,13,10,26,10,0,0,0,13,73,72,68,82,0,0,0,1,0,0,0,1,8,2,0,0,0,144,119,83,222,0,0,0,12,73,68,65,84,"
    "120,156,99,224,18,145,3,0,0,104,0,61,84,8,163,247,0,0,0,0,73,69,78,68,174,66,96,130]";

// Puts the built-in access list and the command groups behind a page of the test engine, with a
// fixed environment and working directory so that path answers can be compared as exact text. A
// test opens a page with open_local or open_page, then passes the view to invoke, which returns
// the page's answer as JSON text or as "error: " and the message.
class GroupsTest : public BridgeTest {
 protected:
  GroupsTest() {
    // A name other than HOME reads as unset, so folders worked out from the environment do not
    // depend on the machine that runs the test.
    services_->environment = [](std::string_view name) -> std::optional<std::string> {
      if (name == "HOME") return "/home/tester";
      return std::nullopt;
    };
    // The base for relative paths: `x` and then `..\y` resolve to C:\work\x\..\y, which is
    // C:\work\y.
    services_->current_directory = [] { return Result<std::string>(std::string("C:\\work")); };
    // Every test view stands for the main window: the list judges the
    // origin, the groups read the engine's window of the view.
    set_access_decision([hook = commands::make_access_hook(list_)](std::string_view command, const std::string&,
                                                                   const std::string&, const Url& url) {
      // The view's own labels are dropped here and "main" is passed for both. The groups still see
      // the real label, which is why get_all_windows answers with view.label().
      return hook(command, "main", "main", url);
    });
  }

  // Returns once the page has finished loading, so a caller can run scripts in it at once. The
  // content must be served before this call.
  View& open_page(const std::string& url) {
    View& view = open_bridge(url);
    const std::string loaded =
        url.starts_with("bridge://localhost") ? std::string(local_origin) + url.substr(18) : url;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function must return
    // a view. A load that fails is recorded and the test goes on.
    EXPECT_TRUE(view.wait_for_load(window::PageLoad::finished, loaded));
    return view;
  }

  View& open_local() {
    serve_local("/app/index.html", page("<p>local</p>"));
    return open_page("bridge://localhost/app/index.html");
  }

  // The command is quoted as a string, but `args` and `then` are pasted in as JavaScript source.
  // That lets callers pass expressions such as 'a'.repeat(32768) or a Uint8Array, and chain a
  // conversion onto the promise.
  static std::string invoke(View& view, const std::string& command, const std::string& args = "undefined",
                            const std::string& then = "") {
    auto value = view.eval("window.__BRIDGE_INTERNALS__.invoke(" + json::quote(command) + ", " + args + ")" + then);
    // A string answer keeps its JSON quotes, so the text corvanel comes back as "corvanel" in
    // quotes and cannot be mistaken for the unquoted error form.
    return value ? json::write(*value) : "error: " + value.error().message;
  }

  // Its initializer runs before the constructor body, so the list is complete when
  // make_access_hook receives it.
  commands::AccessList list_ = commands::build_builtin_access_list().value();
};

TEST_F(GroupsTest, AppAndPathCommandsAnswerTheLocalPage) {
  View& view = open_local();
  EXPECT_EQ(invoke(view, "plugin:app|name"), R"("corvanel")");
  EXPECT_EQ(invoke(view, "plugin:app|version"), R"("0.1.0")");
  EXPECT_EQ(invoke(view, "plugin:app|identifier"), R"("com.corvanel.app")");
  EXPECT_EQ(invoke(view, "plugin:app|bridge_version"), R"("0.1.0")");

  // Backslashes are escaped twice over: the raw string hands `\\` to JavaScript, which reads one
  // backslash, and the JSON answer doubles it again.
  EXPECT_EQ(invoke(view, "plugin:path|basename", R"({ path: 'C:\\a\\b.txt', ext: '.txt' })"), R"("b")");
  EXPECT_EQ(invoke(view, "plugin:path|dirname", R"({ path: 'C:/a/b.txt' })"), R"("C:\\a")");
  EXPECT_EQ(invoke(view, "plugin:path|extname", R"({ path: 'a\\b.tar.gz' })"), R"(".gz")");
  EXPECT_EQ(invoke(view, "plugin:path|is_absolute", R"({ path: 'C:\\x' })"), "true");
  // `b/..` cancels out, leaving a\c; forward slashes in the input come back as backslashes.
  EXPECT_EQ(invoke(view, "plugin:path|join", R"({ paths: ['a', 'b/../c'] })"), R"("a\\c")");
  // The doubled slash and the `.` part go, but the trailing separator is kept.
  EXPECT_EQ(invoke(view, "plugin:path|normalize", R"({ path: 'a//b/./c/' })"), R"("a\\b\\c\\")");
  EXPECT_EQ(invoke(view, "plugin:path|resolve", R"({ paths: ['x', '..\\y'] })"), R"("C:\\work\\y")");
#ifdef _WIN32
  // Windows' application data is the shell's known folder, which no variable
  // of the environment moves (system/known_folders_win.cpp).
  const auto app_data =
      json::parse(invoke(view, "plugin:path|resolve_directory", R"({ directory: 'appData', path: 'db' })"));
  ASSERT_TRUE(app_data && app_data->is_string());
  // Checks for a drive path whatever its letter: the two characters after the first must be a
  // colon and a backslash.
  EXPECT_EQ(app_data->as_string().substr(1, 2), ":\\") << app_data->as_string();
  EXPECT_TRUE(app_data->as_string().ends_with("\\AppData\\Roaming\\com.corvanel.app\\db")) << app_data->as_string();
#else
  // HOME's /home/tester is the root of this answer, rewritten with backslashes like other path
  // results.
  EXPECT_EQ(invoke(view, "plugin:path|resolve_directory", R"({ directory: 'appData', path: 'db' })"),
            R"("\\home\\tester\\.local\\share\\com.corvanel.app\\db")");
#endif
  // The page's path data agrees with the commands.
  EXPECT_EQ(json::write(*view.eval("[__BRIDGE_INTERNALS__.plugins.path.sep, __BRIDGE_INTERNALS__.plugins.path.delimiter]")),
            R"(["\\",";"])");

  // Bad input: the argument texts, and the path functions' own.
  EXPECT_EQ(invoke(view, "plugin:path|join", "{ paths: 'a' }"),
            "error: invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence of strings");
  // The C++ string holds the six characters of the escape, not a NUL; the page's JavaScript turns
  // them into one.
  EXPECT_EQ(invoke(view, "plugin:path|normalize", "{ path: 'a\\u0000b' }"), "error: path contains a NUL character");
  // One character over the limit of 32767.
  EXPECT_EQ(invoke(view, "plugin:path|normalize", "{ path: 'a'.repeat(32768) }"),
            "error: path is longer than 32767 characters");
  // The expected text is 92 characters long, so whatever the message adds after the unknown name
  // is left open.
  EXPECT_EQ(invoke(view, "plugin:path|resolve_directory", "{ directory: 'nowhere' }").substr(0, 92),
            "error: invalid args `directory` for command `resolve_directory`: unknown directory \"nowhere\"");
  // Unlike `nowhere`, `runtime` is a known name: it passes the argument check and fails when the
  // folder is looked up, hence the different text.
  EXPECT_EQ(invoke(view, "plugin:path|resolve_directory", "{ directory: 'runtime' }"),
            "error: the runtime directory is not available: the folder is not available on this system");
}

TEST_F(GroupsTest, WindowAndWebViewCommandsReadTheEngineWindow) {
  View& view = open_local();
  ASSERT_TRUE(view.eval("document.title = 'Groups'").ok());
#ifdef _WIN32
  // A Win32 window keeps the title it was made with; only the engine
  // layer's app window follows the document's.
  EXPECT_EQ(invoke(view, "plugin:window|title"), R"("Corvanel")");
#else
  EXPECT_EQ(invoke(view, "plugin:window|title"), R"("Groups")");
#endif
  EXPECT_EQ(invoke(view, "plugin:window|get_all_windows"), "[\"" + view.label() + "\"]");
  // With a factor of 1, physical and CSS pixels count the same, so inner_size can be compared with
  // innerWidth and innerHeight without conversion.
  EXPECT_EQ(json::parse(invoke(view, "plugin:window|scale_factor"))->as_number().as_double(), 1.0);
  // The client area is the page's viewport, inside the engine's window.
  const auto inner = json::parse(invoke(view, "plugin:window|inner_size")).value();
  const auto outer = json::parse(invoke(view, "plugin:window|outer_size")).value();
  EXPECT_EQ(json::write(inner), json::write(*view.eval("({ width: innerWidth, height: innerHeight })")));
  // Equality is allowed, since a window without borders has the same inner and outer size.
  EXPECT_GE(outer.find("width")->as_number().as_double(), inner.find("width")->as_number().as_double());
  EXPECT_GE(outer.find("height")->as_number().as_double(), inner.find("height")->as_number().as_double());
  const auto inner_at = json::parse(invoke(view, "plugin:window|inner_position")).value();
  const auto outer_at = json::parse(invoke(view, "plugin:window|outer_position")).value();
  EXPECT_GE(inner_at.find("x")->as_number().as_double(), outer_at.find("x")->as_number().as_double());
  EXPECT_GE(inner_at.find("y")->as_number().as_double(), outer_at.find("y")->as_number().as_double());
  for (const char* flag : {"is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable",
                           "is_visible", "is_enabled"}) {
    EXPECT_EQ(invoke(view, std::string("plugin:window|") + flag), "true") << flag;
  }
  for (const char* flag : {"is_fullscreen", "is_minimized", "is_always_on_top"}) {
    EXPECT_EQ(invoke(view, std::string("plugin:window|") + flag), "false") << flag;
  }
  // Focus depends on the desktop the test runs on, so just the type of the answer is checked.
  const std::string focused = invoke(view, "plugin:window|is_focused");
  EXPECT_TRUE(focused == "true" || focused == "false") << focused;
  EXPECT_EQ(invoke(view, "plugin:window|theme"), R"("light")");

  const std::string monitor = invoke(view, "plugin:window|primary_monitor");
#ifdef _WIN32
  // The system names its monitors by their display device.
  EXPECT_TRUE(monitor.starts_with(R"({"name":")")) << monitor;
  EXPECT_NE(monitor.find(R"(,"position":{"x":0,"y":0},"size":{"width":)"), std::string::npos) << monitor;
#else
  EXPECT_TRUE(monitor.starts_with(R"({"name":null,"position":{"x":0,"y":0},"size":{"width":)")) << monitor;
#endif
  EXPECT_EQ(json::parse(monitor)->find("scaleFactor")->as_number().as_double(), 1.0) << monitor;
  EXPECT_EQ(invoke(view, "plugin:window|current_monitor"), monitor);
  // Needs a desktop with exactly one monitor: the list must hold the primary one and nothing else.
  EXPECT_EQ(invoke(view, "plugin:window|available_monitors"), "[" + monitor + "]");
  EXPECT_EQ(invoke(view, "plugin:window|monitor_from_point", "{ x: 1, y: 1.5 }"), monitor);
  // The monitor starts at x 0, so -5 lies outside it. A point on no monitor is answered with null
  // and is not an error.
  EXPECT_EQ(invoke(view, "plugin:window|monitor_from_point", "{ x: -5, y: 0 }"), "null");
  EXPECT_EQ(invoke(view, "plugin:window|monitor_from_point", "{ x: '1', y: 0 }"),
            "error: invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", expected f64");
#ifdef _WIN32
  // The system tells where the pointer is.
  const auto cursor = json::parse(invoke(view, "plugin:window|cursor_position"));
  // The pointer may be anywhere, so the presence of both coordinates is enough.
  ASSERT_TRUE(cursor.ok() && cursor->find("x") && cursor->find("y")) << invoke(view, "plugin:window|cursor_position");
#else
  // The engine does not tell where the pointer is.
  EXPECT_EQ(invoke(view, "plugin:window|cursor_position"), "error: not supported by this platform");
#endif

  // Toggled twice to leave the window as it was found: webview_size is compared below with
  // `inner`, which was read before the toggles.
  EXPECT_EQ(invoke(view, "plugin:window|is_maximized"), "false");
  EXPECT_EQ(invoke(view, "plugin:window|internal_toggle_maximize"), "null");
  EXPECT_EQ(invoke(view, "plugin:window|is_maximized"), "true");
  EXPECT_EQ(invoke(view, "plugin:window|internal_toggle_maximize"), "null");
  EXPECT_EQ(invoke(view, "plugin:window|is_maximized"), "false");

  EXPECT_EQ(invoke(view, "plugin:webview|get_all_webviews"),
            R"([{"label":")" + view.label() + R"(","windowLabel":")" + view.label() + R"("}])");
  // Position 0,0 together with the size of the client area means that the web view fills its
  // window.
  EXPECT_EQ(invoke(view, "plugin:webview|webview_position"), R"({"x":0,"y":0})");
  EXPECT_EQ(invoke(view, "plugin:webview|webview_size"), json::write(inner));
  EXPECT_EQ(invoke(view, "plugin:webview|internal_toggle_devtools"), "null");
}

TEST_F(GroupsTest, ImagesAreResourcesOfTheirOwnWebView) {
  View& view = open_local();
  // Two pixels by one at four bytes each make the 8 bytes given.
  const std::string made = invoke(view, "plugin:image|new", "{ rgba: new Uint8Array([1,2,3,4,5,6,7,8]), width: 2, height: 1 }");
  const std::string decoded = invoke(view, "plugin:image|from_bytes", std::string("{ bytes: ") + one_pixel_png + " }");
  // A resource id is written as bare digits, while an error text would contain letters. The ids
  // are pasted into later calls, so the test stops here if either is wrong.
  ASSERT_EQ(made.find_first_not_of("0123456789"), std::string::npos) << made;
  ASSERT_EQ(decoded.find_first_not_of("0123456789"), std::string::npos) << decoded;
  EXPECT_EQ(invoke(view, "plugin:image|size", "{ rid: " + made + " }"), R"({"width":2,"height":1})");
  // The answer is a binary buffer, which JSON cannot carry, so the page turns it into a plain
  // array first.
  EXPECT_EQ(invoke(view, "plugin:image|rgba", "{ rid: " + made + " }", ".then(b => Array.from(new Uint8Array(b)))"),
            "[1,2,3,4,5,6,7,8]");
  EXPECT_EQ(invoke(view, "plugin:image|rgba", "{ rid: " + decoded + " }", ".then(b => Array.from(new Uint8Array(b)))"),
            "[10,20,30,255]");

  // from_path reads a PNG file.
  const auto file = EngineEnvironment::profile_folder() / "pixel.png";
  {
    // The same literal serves as a JavaScript array above and as JSON here, so the file holds the
    // bytes that from_bytes decoded.
    auto bytes = json::parse(one_pixel_png).value();
    std::string data;
    for (const auto& b : bytes.as_array()) data += static_cast<char>(b.as_number().signed_value);
    // Binary mode keeps Windows from changing line feed bytes, which would spoil the PNG. The
    // temporary stream closes at the end of the statement, so the file is complete before
    // from_path reads it.
    std::ofstream(file, std::ios::binary) << data;
  }
  const std::string from_file = invoke(view, "plugin:image|from_path", "{ path: " + json::quote(file.string()) + " }");
  EXPECT_EQ(invoke(view, "plugin:image|size", "{ rid: " + from_file + " }"), R"({"width":1,"height":1})");
  // `made`, `decoded` and `from_file`.
  EXPECT_EQ(resources_.count(view.label()), 3u);

  // Another web view cannot reach these ids.
  View& other = open_local();
  // Ids are looked up among the calling view's own resources, so a foreign id gets the same answer
  // as one that does not exist.
  EXPECT_EQ(invoke(other, "plugin:image|size", "{ rid: " + made + " }"), "error: resource id " + made + " not found");
  EXPECT_EQ(invoke(other, "plugin:resources|close", "{ rid: " + made + " }"), "error: resource id " + made + " not found");

  // Succeeds because the other view's attempt to close this id removed nothing.
  EXPECT_EQ(invoke(view, "plugin:resources|close", "{ rid: " + made + " }"), "null");
  EXPECT_EQ(invoke(view, "plugin:image|size", "{ rid: " + made + " }"), "error: resource id " + made + " not found");
  EXPECT_EQ(resources_.count(view.label()), 2u);

  // Bad images: clear errors, nothing kept.
  EXPECT_EQ(invoke(view, "plugin:image|from_bytes", "{ bytes: [137,80,78,71] }").substr(0, 20), "error: invalid PNG: ");
  EXPECT_EQ(invoke(view, "plugin:image|new", "{ rgba: [1,2,3], width: 1, height: 1 }"),
            "error: image data has 3 bytes, but 1x1 RGBA needs 4");
  // 256 does not fit a byte. The argument is rejected before the length is compared, so the
  // message speaks of the value and not of the missing bytes.
  EXPECT_EQ(invoke(view, "plugin:image|new", "{ rgba: [256], width: 1, height: 1 }"),
            "error: invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8");
  // Compares the 33 characters up to the closing quote and leaves the reason that follows open.
  EXPECT_EQ(invoke(view, "plugin:image|from_path", "{ path: '/no/such.png' }").substr(0, 33),
            "error: cannot read \"/no/such.png\"");
  // Still two after four failed attempts, so none of them left a resource behind.
  EXPECT_EQ(resources_.count(view.label()), 2u);
}

// The `menu` group is known and answers with its own error, whereas `tray` is not known as a
// plugin at all. Neither is the access list's refusal.
TEST_F(GroupsTest, MenusAnswerWithOneClearError) {
  View& view = open_local();
  EXPECT_EQ(invoke(view, "plugin:menu|new"), "error: menus are not supported by this program");
  EXPECT_EQ(invoke(view, "plugin:tray|new"), "error: plugin tray not found");
}

TEST_F(GroupsTest, TheRemotePageIsRefusedEveryCommand) {
  serve_remote("/app/index.html", page("<p>remote</p>"));
  View& view = open_page(std::string(remote_origin) + "/app/index.html");
  // Written out by hand, so a command added to the groups has to be added here too to be covered.
  const char* commands[] = {
      "app|name", "app|version", "app|identifier", "app|bridge_version", "app|default_window_icon",
      "path|basename", "path|dirname", "path|extname", "path|is_absolute", "path|join", "path|normalize",
      "path|resolve", "path|resolve_directory", "window|available_monitors", "window|current_monitor",
      "window|cursor_position", "window|get_all_windows", "window|inner_position", "window|inner_size",
      "window|internal_toggle_maximize", "window|is_always_on_top", "window|is_closable", "window|is_decorated",
      "window|is_enabled", "window|is_focused", "window|is_fullscreen", "window|is_maximizable",
      "window|is_maximized", "window|is_minimizable", "window|is_minimized", "window|is_resizable",
      "window|is_visible", "window|monitor_from_point", "window|outer_position", "window|outer_size",
      "window|primary_monitor", "window|scale_factor", "window|theme", "window|title",
      "webview|get_all_webviews", "webview|internal_toggle_devtools", "webview|webview_position",
      "webview|webview_size", "image|new", "image|from_bytes", "image|from_path", "image|rgba", "image|size",
      "resources|close", "menu|new"};
  for (const char* command : commands) {
    const std::string full = std::string("plugin:") + command;
    // One set of arguments is sent for all commands, though some need others: image|new gets no
    // `rgba`. The access error is still expected word for word, which shows that access is judged
    // before arguments are read.
    EXPECT_EQ(invoke(view, full, "{ path: 'a', paths: [], rid: 1, x: 0, y: 0 }"),
              "error: " + commands::not_allowed_by_acl(full));
  }
  // The local page is refused the one app command outside the grant.
  View& local = open_local();
  // Shows that the list judges the command as well as the origin: the same page may call app|name.
  EXPECT_EQ(invoke(local, "plugin:app|default_window_icon"),
            "error: " + commands::not_allowed_by_acl("plugin:app|default_window_icon"));
}

}  // namespace
}  // namespace corvanel::e2e
