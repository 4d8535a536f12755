// The Win32 layer driving a web-view runtime through the SDK's interfaces,
// with the real host and the built-in configuration on top and the recording
// runtime underneath (loaded by the layer itself, as WebView2Loader.dll from
// the test's folder). Each test runs the host's loop until its scenario is
// done; the scenario runs on the loop thread once the main web view is up.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "WebView2.h"
#include "bridge/plugin.h"
#include "builtin_context.h"
#include "commands/app_command_handler.h"
#include "host.h"
#include "host_builder.h"
#include "recording_runtime.h"
#include "system/wide_text.h"
#include "unresponsive_pages.h"
#include "window/ipc_script.h"
#include "window/win32/message_wait.h"
#include "window/win32/runtime_environment.h"
#include "window/win32/win32_platform.h"
#include "window/win32/win32_test_hooks.h"

namespace corvanel::window::win32 {
namespace {

// A fixed key lets the tests write it into their own headers and messages. It is defined ahead of
// page_headers, which is built from it during static initialization in the order of definition.
const std::string invoke_key(20, 'k');

// Copies the lines into strings of the test's own, so that they can be searched and compared
// without going back to the runtime's pointers.
std::vector<std::string> recorded_calls() {
  std::vector<std::string> calls;
  for (int i = 0; i < recording_runtime_call_count(); ++i) calls.emplace_back(recording_runtime_call(i));
  return calls;
}

// Refuses navigations to URLs that contain "refused".
class NavigationGuard final : public Plugin {
 public:
  std::string_view name() const override { return "navigation-guard"; }
  bool handle(bridge::Invoke&) override { return false; }
  // Only the text of the URL decides, so two addresses on the same host can get different answers.
  bool allows_navigation(const std::string& url) override { return url.find("refused") == std::string::npos; }
};

// Kept at file scope because the check that stops the timer is built before SetTimer has returned
// the number.
UINT_PTR timer = 0;

struct HostRun {
  std::function<void(Host&, Win32Platform&)> scenario;
  // The application's commands; greet when empty.
  bridge::CommandHandler commands;
  // Makes the web views in place of the runtime's own factory (which it may
  // call), each environment asked for ahead as the executable does.
  WebViewFactory webviews;
  bool newest = true;
  int status = -1;
};

// Runs the host with the built-in configuration until the scenario has run
// and the main window is closed.
void run_host(HostRun& run) {
  recording_runtime_reset();
  recording_runtime_set_newest(run.newest ? 1 : 0);
  recording_runtime_set_environment_result(S_OK);
  std::optional<Win32Platform> made;
  if (run.webviews) {
    made.emplace(run.webviews, request_runtime_environment);
  } else {
    made.emplace();
  }
  Win32Platform& platform = *made;
  auto builder = HostBuilder::create([] { return Result<std::string>(invoke_key); });
  ASSERT_TRUE(builder.ok());
  builder->register_plugin(std::make_unique<NavigationGuard>());
  builder->set_command_handler(run.commands ? run.commands : bridge::CommandHandler(commands::AppCommandHandler{}));
  auto context = build_builtin_context();
  ASSERT_TRUE(context.ok());
  Host host(std::move(*builder), std::move(*context), platform);

  // Looked at from a timer: the platform runs the tasks posted while it
  // runs tasks in the same turn, so a task that posted itself would spin.
  static std::function<void()> check;
  check = [&] {
    if (!host.has_webview("main")) return;
    KillTimer(nullptr, timer);
    run.scenario(host, platform);
    platform.destroy_window("main");
  };
  timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) { check(); });
  auto status = host.run();
  KillTimer(nullptr, timer);
  ASSERT_TRUE(status.ok()) << status.error().message;
  run.status = *status;
}

struct Response {
  int status = 0;
  std::string reason, header_lines, body;
  bool has_stream = false;
};

// Raises a request and waits for its answer, which may travel through the
// loop's messages.
std::optional<Response> exchange(const std::wstring& method, const std::wstring& uri, const std::wstring& headers,
                                 const std::string& body = {}, bool content_fails = false) {
  // The number returned identifies this exchange, so the answer can be asked for repeatedly until
  // it is there.
  const int id = recording_runtime_raise_request(method.c_str(), uri.c_str(), headers.c_str(),
                                                 reinterpret_cast<const unsigned char*>(body.data()),
                                                 static_cast<int>(body.size()), content_fails ? 1 : 0);
  Response response;
  // Asked again and again while messages are dispatched. It returns false as long as the answer is
  // pending, and copies the runtime's buffers into the response once it is complete.
  auto answered = [&] {
    int status = 0, size = 0, stream = 0;
    const wchar_t *reason = nullptr, *lines = nullptr;
    const unsigned char* bytes = nullptr;
    if (!recording_runtime_response(id, &status, &reason, &lines, &bytes, &size, &stream)) return false;
    response.status = status;
    response.reason = system::to_utf8(reason);
    response.header_lines = system::to_utf8(lines);
    // A null pointer means the response had no content stream. The body then stays empty, and
    // has_stream tells this apart from a stream with no bytes in it.
    if (bytes != nullptr) response.body.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    response.has_stream = stream != 0;
    return true;
  };
  // Dispatching is essential here: an answer that travels as a message to this thread would never
  // arrive during a blocking wait. Callers get an empty optional if the wait gives up.
  if (!wait_dispatching_messages(answered)) return std::nullopt;
  return response;
}

// Dispatches messages until done() holds or a second has passed; done()'s
// last word.
bool within_a_second(const std::function<bool()>& done) {
  const ULONGLONG deadline = GetTickCount64() + 1000;
  const UINT_PTR ticker = SetTimer(nullptr, 0, 10, nullptr);
  wait_dispatching_messages([&] { return done() || GetTickCount64() > deadline; });
  KillTimer(nullptr, ticker);
  return done();
}

// Until every task posted so far has run.
void run_posted(Win32Platform& platform) {
  bool ran = false;
  platform.post([&] { ran = true; });
  ASSERT_TRUE(wait_dispatching_messages([&] { return ran; }));
}

// What became of a raised request (recording_runtime_request_fate).
struct Fate {
  int fate = -1;
  int completions = 0;
  bool released_uncompleted = false;
  std::optional<Response> response;
};
constexpr int held = 0, answered = 1, sent_on = 2;

Fate fate_of(int id) {
  Fate fate;
  int released = 0;
  fate.fate = recording_runtime_request_fate(id, &fate.completions, &released);
  fate.released_uncompleted = released != 0;
  int status = 0, size = 0, stream = 0;
  const wchar_t *reason = nullptr, *lines = nullptr;
  const unsigned char* bytes = nullptr;
  if (recording_runtime_response(id, &status, &reason, &lines, &bytes, &size, &stream)) {
    Response& response = fate.response.emplace();
    response.status = status;
    response.header_lines = system::to_utf8(lines);
    if (bytes != nullptr) response.body.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  }
  return fate;
}

int raise_from(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kind, const std::wstring& method, const std::wstring& uri,
               const std::wstring& headers, const std::string& body = {}) {
  return recording_runtime_raise_request_from(kind, method.c_str(), uri.c_str(), headers.c_str(),
                                              reinterpret_cast<const unsigned char*>(body.data()),
                                              static_cast<int>(body.size()), 0);
}

// Holds the application's "wait" commands for the test to answer; greets
// as the application does otherwise.
bridge::CommandHandler holding_waits(std::vector<bridge::InvokeResponder>& waits) {
  return [&waits](bridge::Invoke& invoke) {
    if (invoke.request.command != "wait") return commands::AppCommandHandler{}(invoke);
    waits.push_back(invoke.responder);
    return true;
  };
}

// The headers a page's bridge call carries, in the "Name: value\n" form the runtime takes. The key
// has to equal the one run_host gives the builder.
const std::wstring page_headers = L"Content-Type: application/json\nOrigin: https://app.corvanel.example\n"
                                  L"Bridge-Callback: 1234\nBridge-Error: 5678\nBridge-Invoke-Key: " +
                                  system::to_wide(invoke_key) + L"\n";

// A bare window labelled main with a web view of default options.
Result<void> create_main_webview(Win32Platform& platform) {
  WindowConfig config;
  config.label = "main";
  // A failed window creation is passed on as the result, so the caller sees its error and no web
  // view is attempted.
  if (auto window = platform.create_window(config, Icon{}); !window) return window;
  WebViewOptions options;
  options.label = "main";
  return platform.create_webview("main", options);
}

// --- creation ----------------------------------------------------------------

struct CreationCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* flavour;
  bool newest;
  std::vector<std::string> calls;  // from the environment to visibility
};

// Both flavours expect this same list. The first entry is a single string made of adjacent
// literals, not two entries.
const std::vector<std::string> environment_options = {
    "option AdditionalBrowserArguments --disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--enable-features=RemoveRedirectionBitmap --autoplay-policy=no-user-gesture-required",
    "option Language en-US",
    "option TargetCompatibleBrowserVersion 134.0.3124.44",
    "option AllowSingleSignOnUsingOSPrimaryAccount 0",
    "option ExclusiveUserDataFolderAccess 0",
    "option IsCustomCrashReportingEnabled 0",
    "option CustomSchemeRegistrations 0",
    "option EnableTrackingPrevention 1",
    "option AreBrowserExtensionsEnabled 0",
    "option ChannelSearchKind 0",
    "option ReleaseChannels 15",
    "option ScrollBarStyle 0",
};

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The request filters of both schemes: every form of each host, so that the
// forms not served are refused rather than sent to the loopback address.
std::vector<std::string> filter_calls(const std::string& call, const std::string& arguments) {
  std::vector<std::string> calls;
  for (const std::string host : {"bridge.localhost", "ipc.localhost"}) {
    for (const std::string word : {"http://", "https://"}) {
      for (const std::string& filter :
           {word + host + "/*", word + host + ":*", word + host + ".*", word + "*@" + host + "*"}) {
        calls.push_back(call + filter + arguments);
      }
    }
  }
  return calls;
}

const std::vector<CreationCase> creation_cases = {
    {"newest", true,
     joined({environment_options,
             {"Environment10::CreateCoreWebView2ControllerOptions",
              "ControllerOptions::put_IsInPrivateModeEnabled 0",
              "Environment10::CreateCoreWebView2ControllerWithOptions window", "Controller::get_CoreWebView2",
              "Controller::put_Bounds", "WebView13::get_Profile", "Profile::put_PreferredColorScheme light",
              "WebView::get_Settings", "Settings::put_IsStatusBarEnabled 0",
              "Settings::put_AreDefaultContextMenusEnabled 1", "Settings::put_IsZoomControlEnabled 0",
              "Settings::put_AreDevToolsEnabled 0", "Settings::put_IsScriptEnabled 1",
              "Settings5::put_IsPinchZoomEnabled 0", "Settings6::put_IsSwipeNavigationEnabled 0",
              "Settings9::put_IsNonClientRegionSupportEnabled 1", "WebView::add_WindowCloseRequested",
              "WebView::add_ContentLoading", "WebView::add_NavigationCompleted", "WebView::add_ProcessFailed",
              "WebView::add_NavigationStarting", "WebView::AddScriptToExecuteOnDocumentCreated #0",
              "WebView::add_WebMessageReceived"},
             filter_calls("WebView22::AddWebResourceRequestedFilterWithRequestSourceKinds ", " 0 0xFFFFFFFF"),
             {"WebView::add_WebResourceRequested", "(initialization scripts)", "Controller4::put_AllowExternalDrop 0",
              "WebView::Navigate", "Controller::put_IsVisible 1"}})},
    {"base", false,
     joined({environment_options,
             {"Environment::CreateCoreWebView2Controller window", "Controller::get_CoreWebView2",
              "Controller::put_Bounds", "WebView::get_Settings", "Settings::put_IsStatusBarEnabled 0",
              "Settings::put_AreDefaultContextMenusEnabled 1", "Settings::put_IsZoomControlEnabled 0",
              "Settings::put_AreDevToolsEnabled 0", "Settings::put_IsScriptEnabled 1",
              "WebView::add_WindowCloseRequested", "WebView::add_ContentLoading", "WebView::add_NavigationCompleted",
              "WebView::add_ProcessFailed", "WebView::add_NavigationStarting",
              "WebView::AddScriptToExecuteOnDocumentCreated #0", "WebView::add_WebMessageReceived"},
             filter_calls("WebView::AddWebResourceRequestedFilter ", " 0"),
             {"WebView::add_WebResourceRequested", "(initialization scripts)", "WebView::Navigate",
              "Controller::put_IsVisible 1"}})},
};

// The calls from the environment's creation to visibility, with what varies
// from machine to machine cut off, the initialization scripts as one line and
// the runtime's confirmations of them left out.
std::vector<std::string> creation_calls(const std::vector<std::string>& calls) {
  std::vector<std::string> kept;
  bool started = false;
  for (const auto& call : calls) {
    if (call.starts_with("CreateCoreWebView2EnvironmentWithOptions ")) {
      // The line that starts the recording is itself left out, since it contains the machine's
      // user data folder. The test checks that line separately.
      started = true;
      continue;
    }
    if (!started || call.starts_with("(document script #")) continue;
    std::string line = call;
    // The window's size and the address vary, so these two lines are cut down to the bare call.
    for (const char* prefix : {"Controller::put_Bounds", "WebView::Navigate"}) {
      if (line.starts_with(prefix)) line = prefix;
    }
    // Script #0 keeps its own line because its place in the order matters. Later ones collapse
    // only while they follow each other directly: #1, #2, #3 give one line, but another call
    // between them would give two and fail the comparison. Reading kept.back() relies on an
    // earlier call having been kept.
    if (line.starts_with("WebView::AddScriptToExecuteOnDocumentCreated #") &&
        line != "WebView::AddScriptToExecuteOnDocumentCreated #0") {
      line = "(initialization scripts)";
      if (kept.back() == line) continue;
    }
    kept.push_back(line);
    // Visibility is the last step of creation. Stopping here keeps the calls made by the scenario
    // and by closing the window out of the comparison.
    if (line == "Controller::put_IsVisible 1") break;
  }
  return kept;
}

class WebViewCreation : public testing::TestWithParam<CreationCase> {};

TEST_P(WebViewCreation, FollowsTheOrderWithTheOptionsAndSettings) {
  const CreationCase& expected = GetParam();
  HostRun run;
  run.newest = expected.newest;
  std::string navigated_to, user_data_line;
  // The address is compared inside the scenario because the host, and with it the configuration,
  // exists only while run_host is running.
  run.scenario = [&](Host& host, Win32Platform&) {
    for (const auto& call : recorded_calls()) {
      // "WebView::Navigate " is 18 characters long, so the rest of the line is the address.
      if (call.starts_with("WebView::Navigate ")) navigated_to = call.substr(18);
      if (call.starts_with("CreateCoreWebView2EnvironmentWithOptions ")) user_data_line = call;
    }
    EXPECT_EQ(navigated_to, host.context().config.windows.at(0).url.value);
  };
  run_host(run);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(creation_calls(recorded_calls()), expected.calls);
  // No browser folder; the profile under the local application data.
  EXPECT_TRUE(user_data_line.starts_with("CreateCoreWebView2EnvironmentWithOptions (null) ")) << user_data_line;
  EXPECT_TRUE(user_data_line.ends_with("\\com.corvanel.app")) << user_data_line;
  // The window.ipc script first, exactly; then the bridge's own.
  ASSERT_GT(recording_runtime_document_script_count(), 1);
  EXPECT_EQ(system::to_utf8(recording_runtime_document_script(0)), ipc_script);
  EXPECT_NE(system::to_utf8(recording_runtime_document_script(1)).find("__BRIDGE_INTERNALS__"), std::string::npos);
  // Every document script is handed over before the first is confirmed,
  // and every one is confirmed before the navigation: one wait, not one a
  // script.
  const auto calls = recorded_calls();
  const auto is_added = [](const std::string& call) {
    return call.starts_with("WebView::AddScriptToExecuteOnDocumentCreated #");
  };
  const auto is_confirmed = [](const std::string& call) { return call.starts_with("(document script #"); };
  // base() turns the reverse iterator into a forward one just past the last match. With scripts
  // added at 3 and 5 and the first confirmation at 6, both sides of the comparison are 6, which is
  // why equality is allowed.
  const auto last_added = std::find_if(calls.rbegin(), calls.rend(), is_added).base();
  const auto first_confirmed = std::find_if(calls.begin(), calls.end(), is_confirmed);
  const auto last_confirmed = std::find_if(calls.rbegin(), calls.rend(), is_confirmed).base();
  const auto navigated = std::find_if(calls.begin(), calls.end(),
                                      [](const std::string& call) { return call.starts_with("WebView::Navigate "); });
  // Each script needs a confirmation of its own; otherwise the order checks below could pass with
  // some of them still outstanding.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), is_confirmed), recording_runtime_document_script_count());
  EXPECT_TRUE(last_added <= first_confirmed);
  EXPECT_TRUE(last_confirmed <= navigated);
  // Closing the window closes the controller.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Controller::Close"), 1);
  // The environment (the runtime's browser process) is asked for before the
  // window is made, and only once: it starts while the window is made.
  EXPECT_EQ(recording_runtime_windows_when_environment_asked(), 0);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& call) {
                            return call.starts_with("CreateCoreWebView2EnvironmentWithOptions ");
                          }),
            1);
}

// Runs the test once for each case and names it after the flavour instead of a number.
INSTANTIATE_TEST_SUITE_P(Flavours, WebViewCreation, testing::ValuesIn(creation_cases),
                         [](const auto& case_info) { return std::string(case_info.param.flavour); });

TEST(WebViewCreation, FailsWithTheRuntimesErrorAndLeavesNoWindow) {
  recording_runtime_reset();
  // This is 0x80070002, the HRESULT form of Win32 error 2, and it must reappear at the end of the
  // message.
  recording_runtime_set_environment_result(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  Win32Platform platform;
  auto created = create_main_webview(platform);
  // Set back before the assertions, because a failing ASSERT leaves the test at once and the
  // setting belongs to the whole process.
  recording_runtime_set_environment_result(S_OK);
  ASSERT_FALSE(created.ok());
  EXPECT_TRUE(created.error().message.starts_with("failed to create webview: WebView2 error: "))
      << created.error().message;
  EXPECT_TRUE(created.error().message.ends_with(" (0x80070002)")) << created.error().message;
}

TEST(WebViewCreation, AnEnvironmentAskedForWithOtherOptionsIsNotTaken) {
  recording_runtime_reset();
  Win32Platform platform;
  WebViewOptions elsewhere;
  elsewhere.label = "main";
  elsewhere.user_data_folder = "C:\\elsewhere";
  // Asks for an environment ahead of the window, with a folder the web view will not want. The
  // label is the same as the one used next, so only the options can tell the two requests apart.
  platform.prepare_webview(elsewhere);
  ASSERT_TRUE(create_main_webview(platform).ok());
  std::vector<std::string> asked;
  for (const auto& call : recorded_calls()) {
    if (call.starts_with("CreateCoreWebView2EnvironmentWithOptions ")) asked.push_back(call);
  }
  // Two requests show that the prepared environment was not reused. The count is asserted because
  // both entries are read below; the first must name the other folder and the second must not.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_TRUE(asked[0].ends_with(" C:\\elsewhere")) << asked[0];
  EXPECT_FALSE(asked[1].ends_with(" C:\\elsewhere")) << asked[1];
  platform.destroy_window("main");
}

// --- requests ----------------------------------------------------------------

TEST(WebViewRequests, GreetOverTheCustomSchemeIsAnsweredThroughTheDeferral) {
  HostRun run;
  run.scenario = [](Host&, Win32Platform&) {
    auto response =
        exchange(L"POST", L"http://ipc.localhost/greet", page_headers, R"({"name":"Ada"})");
    // Inside a scenario a failed ASSERT returns from the lambda only. The check in run_host then
    // still destroys the window, so the loop ends and the test does not hang.
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->reason, "OK");
    EXPECT_NE(response->header_lines.find("Bridge-Response: ok\n"), std::string::npos) << response->header_lines;
    EXPECT_NE(response->header_lines.find("Content-Type: application/json\n"), std::string::npos);
    // The body is JSON text, so the greeting arrives with its quotation marks.
    EXPECT_EQ(response->body, "\"Hello, Ada! You've been greeted from Native!\"");
    EXPECT_TRUE(response->has_stream);

    // The preflight: answered, with no body and so no stream.
    auto preflight = exchange(L"OPTIONS", L"http://ipc.localhost/greet",
                              L"Origin: https://app.corvanel.example\nAccess-Control-Request-Method: POST\n");
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 200);
    EXPECT_EQ(preflight->reason, "OK");
    EXPECT_TRUE(preflight->body.empty());
    EXPECT_FALSE(preflight->has_stream);
  };
  run_host(run);
  const auto calls = recorded_calls();
  // The answer is given after the event handler has returned, which works only if a deferral was
  // taken and later completed. Both calls must therefore be in the log.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "WebResourceRequestedEventArgs::GetDeferral"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Deferral::Complete"), calls.end());
}

TEST(WebViewRequests, LocalAssetsAreServedAndUnreadableRequestsGet400) {
  HostRun run;
  run.scenario = [](Host&, Win32Platform&) {
    auto page = exchange(L"GET", L"http://bridge.localhost/index.html", L"Accept: text/html\n");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->header_lines.find("Content-Type: text/html\n"), std::string::npos) << page->header_lines;
    // The built-in configuration names no content-security policy.
    EXPECT_EQ(page->header_lines.find("Content-Security-Policy"), std::string::npos) << page->header_lines;
    EXPECT_NE(page->body.find("<"), std::string::npos);

    // The last argument makes reading the body stream fail, although a body is passed. The failure
    // has to become an answer, as a request left without one would keep the page waiting.
    auto unreadable = exchange(L"POST", L"http://ipc.localhost/greet", page_headers, "{}", true);
    ASSERT_TRUE(unreadable);
    // Readable by the page, as every other answer of the scheme.
    EXPECT_EQ(unreadable->status, 400);
    EXPECT_EQ(unreadable->reason, "Bad Request");
    EXPECT_NE(unreadable->header_lines.find("Access-Control-Allow-Origin: *\n"), std::string::npos)
        << unreadable->header_lines;
    EXPECT_NE(unreadable->header_lines.find("Content-Type: text/plain\n"), std::string::npos)
        << unreadable->header_lines;
    // Only the start is compared, since what follows describes the particular failure.
    EXPECT_TRUE(unreadable->body.starts_with("the request's body could not be read: ")) << unreadable->body;
  };
  run_host(run);
}

TEST(WebViewRequests, OurHostsAreServedOnlyInTheFormTheWebViewServes) {
  HostRun run;
  run.scenario = [](Host&, Win32Platform&) {
    // Another port, the other scheme word, a user: refused here, never sent
    // on to the loopback address, where any process could answer as us.
    for (const wchar_t* uri : {L"http://bridge.localhost:18417/probe.html", L"https://bridge.localhost/index.html",
                               L"http://ipc.localhost:8080/greet", L"http://user@bridge.localhost/index.html"}) {
      auto answer = exchange(L"GET", uri, L"Accept: text/html\n");
      ASSERT_TRUE(answer) << system::to_utf8(uri);
      EXPECT_EQ(answer->status, 403) << system::to_utf8(uri);
      EXPECT_TRUE(answer->body.empty()) << system::to_utf8(uri);
    }
    // A page is local only at the address served here.
    struct Case {
      const wchar_t* origin;
      const char* answer;
    };
    for (const Case& c : {Case{L"http://bridge.localhost", "ok"}, Case{L"http://bridge.localhost:18417", "error"},
                          Case{L"https://bridge.localhost", "error"}}) {
      std::wstring headers = page_headers;
      headers.replace(headers.find(L"https://app.corvanel.example"), 28, c.origin);
      auto answer = exchange(L"POST", L"http://ipc.localhost/plugin%3Aapp%7Cversion", headers, "{}");
      ASSERT_TRUE(answer);
      EXPECT_NE(answer->header_lines.find(std::string("Bridge-Response: ") + c.answer + "\n"), std::string::npos)
          << system::to_utf8(c.origin) << ": " << answer->header_lines << answer->body;
    }
  };
  run_host(run);
}

// The tests' stand-in for the network (Win32TestHooks): a filter for the
// origin, and its requests routed to its handler with the URL unchanged, as
// the custom schemes' are; a host that only starts like it is not it.
TEST(WebViewRequests, AnInterceptedOriginOfTheTestHooksIsAnsweredByItsHandler) {
  recording_runtime_reset();
  recording_runtime_set_newest(1);
  recording_runtime_set_environment_result(S_OK);
  std::vector<std::string> asked;
  Win32TestHooks hooks;
  hooks.intercepted_origins["https://remote.test"] = [&asked](http::Request request, http::Responder respond) {
    asked.push_back(request.method + " " + request.uri);
    http::Response response;
    response.headers.append("Content-Type", "text/plain");
    response.body = http::to_bytes("from memory");
    respond(std::move(response));
  };
  Win32Platform platform(std::move(hooks));
  ASSERT_TRUE(create_main_webview(platform).ok());
  const auto calls = recorded_calls();
  EXPECT_NE(
      std::find(calls.begin(), calls.end(),
                "WebView22::AddWebResourceRequestedFilterWithRequestSourceKinds https://remote.test/* 0 0xFFFFFFFF"),
      calls.end());

  // The handler answers at once, on the loop thread, so the answer is set
  // by the time the request has been raised; "" when there is none.
  const auto answer_at_once = [](const wchar_t* uri) -> std::string {
    const int id = recording_runtime_raise_request(L"GET", uri, L"Accept: text/html\n", nullptr, 0, 0);
    int status = 0, size = 0, stream = 0;
    const wchar_t *reason = nullptr, *lines = nullptr;
    const unsigned char* bytes = nullptr;
    if (!recording_runtime_response(id, &status, &reason, &lines, &bytes, &size, &stream)) return "";
    return std::to_string(status) + " " +
           (bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)) : "");
  };
  EXPECT_EQ(answer_at_once(L"https://remote.test/app/index.html?q=1"), "200 from memory");
  EXPECT_EQ(answer_at_once(L"https://remote.testing/app/index.html"), "");
  EXPECT_EQ(asked, (std::vector<std::string>{"GET https://remote.test/app/index.html?q=1"}));
  platform.destroy_window("main");
}

TEST(WebViewRequests, GreetAsAWebMessageIsAnsweredByScriptInThePage) {
  HostRun run;
  run.scenario = [](Host&, Win32Platform&) {
    ASSERT_EQ(recording_runtime_load_document(L"https://app.corvanel.example/app/index.html"), 1);
    // Scripts are numbered from 0, so the count before the message is also the index of the first
    // script run after it.
    const int before = recording_runtime_executed_script_count();
    // The key is spliced in between two raw literals. The callback and error numbers differ so
    // that the script shows which of the two was called.
    const std::string message = R"({"cmd":"greet","callback":41,"error":42,"payload":{"name":"Bo"},)"
                                R"("__BRIDGE_INVOKE_KEY__":")" + invoke_key + R"("})";
    recording_runtime_raise_message(L"https://app.corvanel.example/app/index.html",
                                    system::to_wide(message).c_str());
    // Not a string: dropped.
    recording_runtime_raise_message(L"https://app.corvanel.example/app/index.html", nullptr);
    // The command's answer comes through the loop, so the test dispatches messages until one more
    // script has been run.
    ASSERT_TRUE(wait_dispatching_messages([&] { return recording_runtime_executed_script_count() > before; }));
    const std::string script = system::to_utf8(recording_runtime_executed_script(before));
    // 41 is the number given for success; a rejection would go to 42.
    EXPECT_NE(script.find("_41"), std::string::npos) << script;
    EXPECT_NE(script.find("Hello, Bo! You've been greeted from Native!"), std::string::npos) << script;
  };
  run_host(run);
}

// --- navigation, close, theme ---------------------------------------------------

TEST(WebViewNavigation, ARefusedNavigationIsCancelled) {
  HostRun run;
  run.scenario = [](Host&, Win32Platform&) {
    // 0 means the navigation was cancelled. The second address differs only in its path and goes
    // through, so it is the guard's answer that decides and not the host name.
    EXPECT_EQ(recording_runtime_load_document(L"https://elsewhere.example/refused"), 0);
    EXPECT_EQ(recording_runtime_load_document(L"https://elsewhere.example/welcome"), 1);
  };
  run_host(run);
}

TEST(WebViewNavigation, ADocumentTheNetworkCannotReachGivesWayToTheOfflinePage) {
  HostRun run;
  run.scenario = [](Host&, Win32Platform&) {
    struct Case {
      COREWEBVIEW2_WEB_ERROR_STATUS status;
      std::string shown;  // the page navigated to instead, or nothing
    };
    // The failed address travels as a query value, so its own separators are percent-encoded. Left
    // as it is, the "&" before "r=2" would end the value and start another parameter of the
    // offline page.
    const std::string failed = "https%3A%2F%2Fapp.corvanel.example%2Fapp%2Findex.html%3Fq%3D1%26r%3D2";
    const std::string offline = "WebView::Navigate http://bridge.localhost/offline.html?url=" + failed;
    // The first three are failures to reach the site, each with a reason for the page to show. A
    // cancelled navigation and an unknown error must not replace the document.
    const Case cases[] = {
        {COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED,
         offline + "&reason=name-not-resolved&detail=HOST_NAME_NOT_RESOLVED"},
        {COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, offline + "&reason=offline&detail=DISCONNECTED"},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, offline + "&reason=tls&detail=CERTIFICATE_EXPIRED"},
        {COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, ""},
        {COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, ""},
    };
    for (const auto& c : cases) {
      // The log runs on over all cases, so each one looks only at the lines added since this
      // count.
      const int before = recording_runtime_call_count();
      ASSERT_EQ(recording_runtime_fail_document(L"https://app.corvanel.example/app/index.html?q=1&r=2", c.status), 1);
      std::vector<std::string> navigations;
      for (int i = before; i < recording_runtime_call_count(); ++i) {
        std::string call = recording_runtime_call(i);
        EXPECT_NE(call, "unexpected call");
        if (call.starts_with("WebView::Navigate ")) navigations.push_back(call);
      }
      // The whole list is compared, so a second navigation to the offline page would fail as well,
      // and an empty expectation means none at all.
      EXPECT_EQ(navigations, c.shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shown})
          << c.status;
    }
    // A document that loads is left alone.
    const int before = recording_runtime_call_count();
    ASSERT_EQ(recording_runtime_load_document(L"https://app.corvanel.example/app/index.html"), 1);
    for (int i = before; i < recording_runtime_call_count(); ++i) {
      EXPECT_FALSE(std::string(recording_runtime_call(i)).starts_with("WebView::Navigate"));
    }
  };
  run_host(run);
}

// The runtime shows its own error page when the top document's renderer
// goes; the host loads the page that was shown again. A frame's renderer, or
// one that does not answer, leaves the page as it is.
TEST(WebViewRecovery, TheTopDocumentsRendererGoingLoadsItsPageAgain) {
  HostRun run;
  run.scenario = [](Host&, Win32Platform&) {
    ASSERT_EQ(recording_runtime_load_document(L"https://app.corvanel.example/app/second.html"), 1);
    struct Case {
      COREWEBVIEW2_PROCESS_FAILED_KIND kind;
      bool loads_again;
    };
    const Case cases[] = {
        {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, false},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, false},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, true},
    };
    for (const Case& c : cases) {
      const int before = recording_runtime_call_count();
      recording_runtime_raise_process_failure(c.kind);
      std::vector<std::string> navigations;
      for (int i = before; i < recording_runtime_call_count(); ++i) {
        std::string call = recording_runtime_call(i);
        if (call.starts_with("WebView::Navigate ")) navigations.push_back(call);
      }
      const std::vector<std::string> expected = {"WebView::Navigate https://app.corvanel.example/app/second.html"};
      EXPECT_EQ(navigations, c.loads_again ? expected : std::vector<std::string>{}) << c.kind;
    }
  };
  run_host(run);
}

// A renderer that does not answer: the runtime repeats its report every few
// seconds; the host asks once, in a message box over the window with its
// own words on the buttons, and the user's answer reloads the page or
// leaves it as it is. The user is a thread that finds the box and clicks.
TEST(WebViewRecovery, ARendererThatDoesNotAnswerAsksTheUserOnce) {
  struct Case {
    const char* name;
    int button;
    bool reloads;
  };
  const Case cases[] = {{"wait", IDYES, false}, {"reload", IDNO, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostRun run;
    run.scenario = [&c](Host& host, Win32Platform& platform) {
      ASSERT_EQ(recording_runtime_load_document(L"https://app.corvanel.example/app/second.html"), 1);
      const std::wstring title = system::to_wide(host.context().config.app_name.value_or(host.context().package.name));
      const HWND window = platform.native_window("main");
      std::atomic<bool> stop{false};
      std::atomic<int> boxes{0};
      std::atomic<bool> owned{false};
      std::wstring wait_text, reload_text, message;
      std::thread user([&] {
        HWND last = nullptr;
        while (!stop) {
          const HWND box = FindWindowExW(nullptr, nullptr, L"#32770", title.c_str());
          if (box != nullptr && box != last && IsWindowVisible(box)) {
            last = box;
            wchar_t text[512] = {};
            GetDlgItemTextW(box, IDYES, text, 512);
            wait_text = text;
            GetDlgItemTextW(box, IDNO, text, 512);
            reload_text = text;
            GetDlgItemTextW(box, 0xFFFF, text, 512);
            message = text;
            owned = GetWindow(box, GW_OWNER) == window;
            ++boxes;
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, c.button)));
          }
          Sleep(20);
        }
      });
      // The loop waits for messages; a timer's keep coming while the user
      // thread, which sends none, looks for the box.
      const UINT_PTR ticks = SetTimer(nullptr, 0, 20, nullptr);
      const auto deadline = GetTickCount64() + 10000;
      const int before = recording_runtime_call_count();
      for (int report = 0; report < 3; ++report) {
        recording_runtime_raise_process_failure(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
      }
      const bool answered =
          wait_dispatching_messages([&] {
            return (boxes == 1 && FindWindowExW(nullptr, nullptr, L"#32770", title.c_str()) == nullptr) ||
                   GetTickCount64() > deadline;
          }) &&
          boxes == 1;
      // A report after waiting is not asked about again so soon. (After a
      // reload one would be a new page's, asked about anew.)
      if (!c.reloads) {
        recording_runtime_raise_process_failure(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
      }
      const auto settled = GetTickCount64() + 300;
      (void)wait_dispatching_messages([&] { return GetTickCount64() > settled; });
      KillTimer(nullptr, ticks);
      stop = true;
      user.join();
      ASSERT_TRUE(answered) << "no box was answered";
      EXPECT_EQ(boxes, 1);
      EXPECT_TRUE(owned);
      EXPECT_EQ(wait_text, L"Wait");
      EXPECT_EQ(reload_text, L"Reload");
      EXPECT_EQ(
          system::to_utf8(message),
          unresponsive_page_question("https://app.corvanel.example/app/second.html", system::to_utf8(title)).message);
      std::vector<std::string> reloads;
      for (int i = before; i < recording_runtime_call_count(); ++i) {
        std::string call = recording_runtime_call(i);
        if (call == "WebView::Reload" || call.starts_with("WebView::Navigate ")) reloads.push_back(call);
      }
      EXPECT_EQ(reloads, c.reloads ? std::vector<std::string>{"WebView::Reload"} : std::vector<std::string>{});
    };
    run_host(run);
  }
}

// The calls of one web view's making, from the environment asked for to
// its visibility, with what differs between two makings cut off: the bounds,
// the address navigated to and the scripts' running numbers.
std::vector<std::string> making_from(const std::vector<std::string>& calls, std::size_t from) {
  std::vector<std::string> kept;
  for (std::size_t i = from; i < calls.size(); ++i) {
    std::string line = calls[i];
    if (line.starts_with("(document script #")) continue;
    for (const char* prefix :
         {"Controller::put_Bounds", "WebView::Navigate", "WebView::AddScriptToExecuteOnDocumentCreated",
          "CreateCoreWebView2EnvironmentWithOptions"}) {
      if (line.starts_with(prefix)) line = prefix;
    }
    kept.push_back(line);
    if (line == "Controller::put_IsVisible 1") break;
  }
  return kept;
}

// With the browser process the web view is closed for good: the host asks
// for a new environment and makes the web view again in the same window,
// with the same set-up, at the page it showed.
TEST(WebViewRecovery, TheBrowserProcessGoingMakesTheWebViewAgainAtItsLastPage) {
  HostRun run;
  run.scenario = [](Host& host, Win32Platform& platform) {
    ASSERT_EQ(recording_runtime_load_document(L"https://app.corvanel.example/app/second.html"), 1);
    const HWND window = platform.native_window("main");
    const int scripts = recording_runtime_document_script_count();
    const std::size_t before = static_cast<std::size_t>(recording_runtime_call_count());
    recording_runtime_raise_process_failure(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    EXPECT_FALSE(recording_runtime_has_webview());
    ASSERT_TRUE(wait_dispatching_messages([&] {
      const auto calls = recorded_calls();
      return host.has_webview("main") && std::find(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end(),
                                                   "Controller::put_IsVisible 1") != calls.end();
    }));
    EXPECT_TRUE(recording_runtime_has_webview());
    EXPECT_EQ(platform.native_window("main"), window);

    const auto calls = recorded_calls();
    const auto first = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
      return call.starts_with("CreateCoreWebView2EnvironmentWithOptions ");
    });
    const auto again = std::find_if(
        calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end(),
        [](const std::string& call) { return call.starts_with("CreateCoreWebView2EnvironmentWithOptions "); });
    ASSERT_NE(again, calls.end()) << "no new environment was asked for";
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(making_from(calls, static_cast<std::size_t>(again - calls.begin())),
              making_from(calls, static_cast<std::size_t>(first - calls.begin())));
    EXPECT_NE(std::find(again, calls.end(), "WebView::Navigate https://app.corvanel.example/app/second.html"),
              calls.end());
    // The same scripts, in the same order, for the new web view's documents.
    ASSERT_EQ(recording_runtime_document_script_count(), 2 * scripts);
    for (int i = 0; i < scripts; ++i) {
      EXPECT_EQ(std::wstring(recording_runtime_document_script(scripts + i)),
                std::wstring(recording_runtime_document_script(i)))
          << i;
    }
    // The new web view works: a script reaches it.
    const int executed = recording_runtime_executed_script_count();
    host.evaluate_in_webview("main", "1");
    ASSERT_TRUE(wait_dispatching_messages([&] { return recording_runtime_executed_script_count() > executed; }));
  };
  run_host(run);
  EXPECT_EQ(run.status, 0);
}

TEST(WebViewClose, APagesWindowCloseEndsTheWebViewAndKeepsTheWindow) {
  HostRun run;
  run.scenario = [](Host& host, Win32Platform& platform) {
    recording_runtime_raise_close_request();
    // The web view is taken down through the loop's messages, not within the call that raised the
    // request, so the test waits until the host no longer has it.
    ASSERT_TRUE(wait_dispatching_messages([&] { return !host.has_webview("main"); }));
    EXPECT_NE(platform.native_window("main"), nullptr);
    EXPECT_FALSE(recording_runtime_has_webview());
    // With the web view gone but the window still there, running a script has to return an error.
    EXPECT_FALSE(platform.evaluate_script("main", "1").ok());
  };
  run_host(run);
  EXPECT_EQ(run.status, 0);
  const auto calls = recorded_calls();
  // run_host destroys the window after the scenario. One close in the log shows that this does not
  // close the controller a second time.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Controller::Close"), 1);
}

TEST(WebViewTheme, ASystemThemeChangeReachesTheProfile) {
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  auto set_light = [&](DWORD light) {
    RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &light, sizeof light);
  };
  // Set before the run, so that the web view starts out light whatever the registry held before.
  set_light(1);
  HostRun run;
  run.scenario = [&](Host&, Win32Platform& platform) {
    set_light(0);
    // Sent and not posted: the window procedure has finished when the call returns. With a posted
    // message the value would already be light again by the time it was read.
    SendMessageW(platform.native_window("main"), WM_SETTINGCHANGE, 0,
                 reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    // Puts the value back without telling the window, so no further scheme change is recorded.
    set_light(1);
  };
  run_host(run);
  const auto calls = recorded_calls();
  // One light from creation and one dark from the change. The default newest flavour is needed,
  // since the base one offers no profile to set the scheme on.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Profile::put_PreferredColorScheme light"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Profile::put_PreferredColorScheme dark"), 1);
}

// --- the platform's own end ---------------------------------------------------

TEST(Win32PlatformEnd, WindowsStillOpenEndWithoutCallingTheHandlers) {
  // Declared outside the inner block, so the counter outlives the platform, whose end might still
  // call the handler.
  int calls = 0;
  {
    // A factory in place of the real runtime. It can simply fail, because this test opens a window
    // and never asks for a web view.
    Win32Platform platform([](WebViewSite, WebViewOptions) -> Result<std::unique_ptr<WebView>> {
      return make_error("no web view here");
    });
    WindowEventHandlers handlers;
    handlers.on_event = [&](const WindowEvent&) { ++calls; };
    platform.set_window_event_handlers(std::move(handlers));
    ASSERT_TRUE(platform.create_window(WindowConfig{}, Icon{}).ok());
    // Events from creating the window do not count; what remains is what the platform's
    // destruction would raise at the end of the block.
    calls = 0;
  }
  EXPECT_EQ(calls, 0);
}

TEST(Win32PlatformEnd, AWindowClosedWhileItsWebViewIsMadeGoesQuietly) {
  recording_runtime_reset();
  int destroyed = 0;
  // The close is posted to the window around the container, so it waits in the queue and is
  // dispatched while creation itself waits for the runtime. The window is then destroyed in the
  // middle of create_webview.
  Win32Platform platform([](WebViewSite site, WebViewOptions options) {
    // The user's close arrives while the runtime is being waited for.
    PostMessageW(GetParent(site.container), WM_CLOSE, 0, 0);
    return create_runtime_webview(std::move(site), std::move(options));
  });
  WindowEventHandlers handlers;
  // The comparison adds 1 for a destroyed event and 0 for others, so the total also catches the
  // event being raised twice.
  handlers.on_event = [&](const WindowEvent& event) { destroyed += event.kind == WindowEvent::Kind::destroyed; };
  platform.set_window_event_handlers(std::move(handlers));
  auto created = create_main_webview(platform);
  // A window closed by the user is not a failure: creation reports success, although neither the
  // window nor the web view exists any more.
  EXPECT_TRUE(created.ok()) << created.error().message;
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(platform.native_window("main"), nullptr);
  EXPECT_FALSE(platform.evaluate_script("main", "1").ok());
}

// --- what the SDK leaves to the host --------------------------------------------

TEST(WebViewSetUp, ACallTheRuntimeRefusesFailsTheCreation) {
  for (const char* call : {"Controller::put_Bounds", "WebView13::get_Profile", "Profile::put_PreferredColorScheme",
                           "Controller2::put_DefaultBackgroundColor", "Controller4::put_AllowExternalDrop"}) {
    SCOPED_TRACE(call);
    recording_runtime_reset();
    recording_runtime_fail(call, E_ACCESSDENIED);
    Win32Platform platform;
    WindowConfig config;
    config.label = "main";
    ASSERT_TRUE(platform.create_window(config, Icon{}).ok());
    WebViewOptions options;
    options.label = "main";
    options.background_color = Color{10, 20, 30, 255};
    auto created = platform.create_webview("main", options);
    ASSERT_FALSE(created.ok());
    EXPECT_TRUE(created.error().message.starts_with("failed to create webview: WebView2 error: "))
        << created.error().message;
    EXPECT_TRUE(created.error().message.ends_with(" (0x80070005)")) << created.error().message;
    // Nothing was loaded, and the controller the runtime made was closed.
    const auto calls = recorded_calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& line) { return line.starts_with("WebView::Navigate"); }),
              0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Controller::Close"), 1);
    EXPECT_FALSE(platform.evaluate_script("main", "1").ok());
    platform.destroy_window("main");
  }
}

// The runtime completes the controller with E_ABORT from inside DestroyWindow
// when its parent goes first; the user's close lands there here, with the
// environment asked for ahead as the executable does.
TEST(WebViewSetUp, AWindowClosedWhileItsControllerIsMadeLeavesNoWebView) {
  recording_runtime_reset();
  recording_runtime_set_newest(1);
  Win32Platform platform(
      [](WebViewSite site, WebViewOptions options) {
        PostMessageW(GetParent(site.container), WM_CLOSE, 0, 0);
        return create_runtime_webview(std::move(site), std::move(options));
      },
      request_runtime_environment);
  auto builder = HostBuilder::create([] { return Result<std::string>(invoke_key); });
  ASSERT_TRUE(builder.ok());
  auto context = build_builtin_context();
  ASSERT_TRUE(context.ok());
  Host host(std::move(*builder), std::move(*context), platform);
  auto status = host.run();
  ASSERT_TRUE(status.ok()) << status.error().message;
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(host.has_webview("main"));
  EXPECT_TRUE(host.webviews().empty());
  EXPECT_EQ(platform.native_window("main"), nullptr);
  const auto calls = recorded_calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "(controller creation aborted: its parent window was destroyed)"),
            calls.end());
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "Controller::get_CoreWebView2"), calls.end());
}

// The same when the web view is made again after its browser process went.
TEST(WebViewSetUp, AWindowClosedWhileItsWebViewIsMadeAgainLeavesNoWebView) {
  int made = 0;
  bool recorded_after = true;
  HostRun run;
  run.webviews = [&made](WebViewSite site, WebViewOptions options) {
    if (++made == 2) PostMessageW(GetParent(site.container), WM_CLOSE, 0, 0);
    return create_runtime_webview(std::move(site), std::move(options));
  };
  run.scenario = [&](Host& host, Win32Platform& platform) {
    recording_runtime_raise_process_failure(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    wait_dispatching_messages([&] { return platform.native_window("main") == nullptr; });
    recorded_after = host.has_webview("main") || !host.webviews().empty();
  };
  run_host(run);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(made, 2);
  EXPECT_FALSE(recorded_after);
  const auto calls = recorded_calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "(controller creation aborted: its parent window was destroyed)"),
            calls.end());
}

// Whatever goes wrong, a request for one of our hosts leaves the handler
// answered or held, never to go on to the loopback address.
TEST(WebViewRequests, ARequestThatCannotBeReadOrHeldIsAnsweredNotSentOn) {
  struct Case {
    const char* failing;
    int status;
    const char* body;
  };
  const Case cases[] = {{"WebResourceRequestedEventArgs::get_Request", 400, "the request could not be read: "},
                        {"WebResourceRequestedEventArgs::GetDeferral", 503, "the request could not be held: "}};
  bool greeted = false;
  HostRun run;
  run.commands = [&greeted](bridge::Invoke& invoke) { return greeted = commands::AppCommandHandler{}(invoke); };
  run.scenario = [&](Host&, Win32Platform&) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.failing);
      recording_runtime_fail(c.failing, E_FAIL);
      const int id = raise_from(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT, L"POST",
                                L"http://ipc.localhost/greet", page_headers, R"({"name":"Ada"})");
      recording_runtime_fail(c.failing, S_OK);
      const Fate fate = fate_of(id);
      EXPECT_EQ(fate.fate, answered);
      ASSERT_TRUE(fate.response);
      EXPECT_EQ(fate.response->status, c.status);
      EXPECT_TRUE(fate.response->body.starts_with(c.body)) << fate.response->body;
    }
  };
  run_host(run);
  // A command whose answer could not be delivered is not run.
  EXPECT_FALSE(greeted);
}

TEST(WebViewRequests, AnAnswerTheRuntimeCannotMakeStillCompletesItsRequest) {
  HostRun run;
  run.scenario = [](Host&, Win32Platform&) {
    recording_runtime_fail("Environment::CreateWebResourceResponse 200", E_OUTOFMEMORY);
    const int id = raise_from(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT, L"POST",
                              L"http://ipc.localhost/greet", page_headers, R"({"name":"Ada"})");
    ASSERT_TRUE(within_a_second([&] { return fate_of(id).fate != held; }));
    const Fate fate = fate_of(id);
    EXPECT_EQ(fate.fate, answered);
    EXPECT_EQ(fate.completions, 1);
    ASSERT_TRUE(fate.response);
    EXPECT_EQ(fate.response->status, 503);
  };
  run_host(run);
}

// A document's requests end with it; those of service and shared workers,
// which outlive any one document, are held until answered; the web view's
// end answers what is left. Each deferral is completed once, with a response.
TEST(WebViewRequests, EveryDeferralIsCompletedOnceAndWorkersOutliveTheirDocument) {
  const COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds[] = {
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER};
  std::vector<bridge::InvokeResponder> waits;
  std::vector<int> ids;
  HostRun run;
  run.commands = holding_waits(waits);
  run.scenario = [&](Host&, Win32Platform& platform) {
    ASSERT_EQ(recording_runtime_load_document(L"https://app.corvanel.example/app/index.html"), 1);
    for (auto kind : kinds) ids.push_back(raise_from(kind, L"POST", L"http://ipc.localhost/wait", page_headers, "{}"));
    ASSERT_EQ(waits.size(), 3u);
    for (int id : ids) EXPECT_EQ(fate_of(id).fate, held);

    ASSERT_EQ(recording_runtime_load_document(L"https://app.corvanel.example/app/next.html"), 1);
    Fate document = fate_of(ids[0]);
    EXPECT_EQ(document.fate, answered);
    EXPECT_EQ(document.completions, 1);
    ASSERT_TRUE(document.response);
    EXPECT_EQ(document.response->status, 503);
    for (int id : {ids[1], ids[2]}) EXPECT_EQ(fate_of(id).fate, held);

    // Late answers: the document's goes nowhere, the service worker's is
    // delivered.
    waits[0].resolve_json("1");
    waits[1].resolve_json("2");
    run_posted(platform);
    EXPECT_EQ(fate_of(ids[0]).completions, 1);
    const Fate worker = fate_of(ids[1]);
    EXPECT_EQ(worker.fate, answered);
    EXPECT_EQ(worker.completions, 1);
    ASSERT_TRUE(worker.response);
    EXPECT_EQ(worker.response->status, 200);
    EXPECT_EQ(worker.response->body, "2");
  };
  run_host(run);
  ASSERT_EQ(ids.size(), 3u);
  const Fate left = fate_of(ids[2]);
  EXPECT_EQ(left.fate, answered);
  ASSERT_TRUE(left.response);
  EXPECT_EQ(left.response->status, 503);
  for (int id : ids) {
    EXPECT_EQ(fate_of(id).completions, 1) << id;
    EXPECT_FALSE(fate_of(id).released_uncompleted) << id;
  }
  waits.clear();
}

// --- documents ----------------------------------------------------------------

// The SDK runs a script called after NavigationStarting in the new document.
// So the leaving document's answers stop there: an answer given then, and
// one to a call the leaving document makes then, would run in the next
// document, which may be another site's.
TEST(WebViewDocuments, AWebMessageAnswerRunsOnlyInTheDocumentThatAsked) {
  std::vector<bridge::InvokeResponder> waits;
  HostRun run;
  run.commands = holding_waits(waits);
  run.scenario = [&](Host&, Win32Platform& platform) {
    const std::wstring first = L"https://app.corvanel.example/app/index.html";
    const auto call = [&](const std::wstring& from, const std::string& command, int callback) {
      const std::string message = R"({"cmd":")" + command + R"(","callback":)" + std::to_string(callback) +
                                  R"(,"error":2,"payload":{"name":"Bo"},"__BRIDGE_INVOKE_KEY__":")" + invoke_key +
                                  R"("})";
      recording_runtime_raise_message(from.c_str(), system::to_wide(message).c_str());
    };
    ASSERT_EQ(recording_runtime_load_document(first.c_str()), 1);
    const int before = recording_runtime_executed_script_count();
    call(first, "wait", 41);
    ASSERT_EQ(recording_runtime_start_navigation(L"https://elsewhere.example/"), 1);
    call(first, "wait", 43);
    ASSERT_EQ(waits.size(), 2u);
    for (auto& wait : waits) wait.resolve_json("\"secret\"");
    run_posted(platform);
    recording_runtime_finish_navigation();
    const int next = recording_runtime_document_number();
    call(L"https://elsewhere.example/", "greet", 45);
    // The next document's own call is answered there.
    const auto answered_in_next = [&] {
      for (int i = before; i < recording_runtime_executed_script_count(); ++i) {
        const std::string script = system::to_utf8(recording_runtime_executed_script(i));
        if (script.find("_45") != std::string::npos && recording_runtime_executed_script_document(i) == next) {
          return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(within_a_second(answered_in_next));
    for (int i = before; i < recording_runtime_executed_script_count(); ++i) {
      const std::string script = system::to_utf8(recording_runtime_executed_script(i));
      EXPECT_EQ(script.find("secret"), std::string::npos)
          << "in document " << recording_runtime_executed_script_document(i) << ": " << script;
    }
  };
  run_host(run);
  waits.clear();
}

}  // namespace
}  // namespace corvanel::window::win32
