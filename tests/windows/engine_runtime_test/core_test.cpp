// The engine-backed runtime's environment, controller and web view, through
// the SDK's interfaces as a host calls them, against the real engine: where
// scripts run, what messages carry, the order of navigation events and
// their cancelling, crashes, and the ledger's account of what a test left.
#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include <functional>
#include <string>
#include <vector>

#include "WebView2.h"
#include "runtime_test_support.h"
#include "system/wide_text.h"
#include "window/win32/com_handler.h"

namespace corvanel::engine_runtime_test {
namespace {

using window::win32::ComPtr;
using window::win32::make_handler;

// Pages served over HTTP on a loopback port of the test's own (the runtime's
// requests go to the network as the engine made them): a path's page is its
// text, the same on 127.0.0.1 and localhost, so that a page can hold a frame
// of another site (a target of its own).
class PageServer {
 public:
  // Returns with the server already listening, so port() and url() are valid at once.
  explicit PageServer(std::map<std::string, std::string> pages);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port><path>"
  std::string url(const std::string& path) const;

 private:
  // Held by shared_ptr because the threads that answer clients are detached and may still read the
  // pages after the server object is gone.
  struct State;
  std::shared_ptr<State> state_;
  int port_ = 0;
};

// The pages are filled in before the accepting thread starts and not changed afterwards, so the
// threads read them without a lock.
struct PageServer::State {
  std::map<std::string, std::string> pages;
  SOCKET listener = INVALID_SOCKET;
  std::thread thread;
};

// Answers one request and leaves closing the socket to the caller. A client that goes away before
// its headers are complete gets no answer.
void answer(SOCKET client, const std::map<std::string, std::string>& pages) {
  std::string request;
  char buffer[4096];
  // The request may arrive in several pieces; the empty line that ends the headers tells when it
  // is whole. A body is not read, which is enough for page loads.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const int got = recv(client, buffer, sizeof buffer, 0);
    // Zero means the client closed the connection, a negative value that the read failed.
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so six characters from 4 give "/a?x=1",
  // and cutting at the question mark leaves "/a", the key in the map.
  const auto first_space = request.find(' ');
  const auto second_space = request.find(' ', first_space + 1);
  std::string path = request.substr(first_space + 1, second_space - first_space - 1);
  if (auto query = path.find('?'); query != std::string::npos) path.resize(query);
  auto page = pages.find(path);
  const std::string body = page == pages.end() ? std::string("not found") : page->second;
  // The length counts the body's bytes, and each connection carries a single answer. With no-store
  // a page loaded twice in a test is asked for again and not taken from the cache.
  std::string response = std::string("HTTP/1.1 ") + (page == pages.end() ? "404 Not Found" : "200 OK") +
                         "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  send(client, response.data(), static_cast<int>(response.size()), 0);
  shutdown(client, SD_SEND);
}

PageServer::PageServer(std::map<std::string, std::string> pages) : state_(std::make_shared<State>()) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  state_->pages = std::move(pages);
  state_->listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // The port stays zero, which lets the system pick a free one; getsockname reads the choice back
  // below. So test runs side by side do not fight over a port.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(state_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(state_->listener, 16);
  int length = sizeof address;
  getsockname(state_->listener, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The thread takes its own share of the state and does not capture this.
  state_->thread = std::thread([state = state_] {
    for (;;) {
      SOCKET client = accept(state->listener, nullptr, nullptr);
      // The way out of the loop: closing the listener in the destructor makes the waiting accept
      // fail.
      if (client == INVALID_SOCKET) return;
      // The engine opens connections ahead that may never ask anything.
      std::thread([state, client] {
        answer(client, state->pages);
        closesocket(client);
      }).detach();
    }
  });
}

// The listener must be closed before the join, or the thread would wait in accept for ever.
// Threads still answering a client are not waited for; their share of the state keeps the pages
// alive.
PageServer::~PageServer() {
  closesocket(state_->listener);
  state_->thread.join();
}

// Uses the numeric address on purpose: /top replaces it with localhost to make its frame another
// site's.
std::string PageServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// ---- what every test needs: the runtime, a window, a web view

// What the pages tell: scripts record their order in window.order, and the
// pages post what they saw.
constexpr const char* first_script = "(window.order = window.order || []).push('first');";
// Either script starts the list if there is none, so the list shows exactly which ran and in what
// order: both give ["first","second"], this one alone gives ["second"].
constexpr const char* second_script = "(window.order = window.order || []).push('second');";

// The pages are built around what the tests read. /top copies window.order in its first inline
// script, so the copy holds only what ran before the page's own scripts, and it listens for
// messages before it gives the frame an address, so the frame's message cannot be missed. /talk
// sends back each message it gets wrapped in an object. The button of /red covers only the top
// left 200 by 100 pixels.
std::map<std::string, std::string> pages(int) {
  return {
      {"/top",
       "<!doctype html><title>top</title><script>window.seenByPage = (window.order || []).slice();</script>"
       "<iframe id=frame></iframe><script>"
       "addEventListener('message', e => { window.frameSaw = e.data; });"
       "document.getElementById('frame').src = location.href.replace('127.0.0.1', 'localhost')"
       ".replace('/top', '/frame');</script>"},
      {"/frame",
       "<!doctype html><script>parent.postMessage((window.order || []).slice(), '*');"
       "window.chrome.webview.postMessage('from the frame');</script>"},
      {"/a", "<!doctype html><title>a</title><p>a"},
      {"/b", "<!doctype html><title>b</title><p>b"},
      {"/blocked", "<!doctype html><title>blocked</title>"},
      {"/red",
       "<!doctype html><style>html, body { margin: 0; height: 100%; background: rgb(255, 0, 0); }</style>"
       "<button style='position:absolute; left:0; top:0; width:200px; height:100px' "
       "onclick=\"document.title = 'clicked'\">greet</button>"},
      {"/talk",
       "<!doctype html><title>talk</title><script>"
       "chrome.webview.addEventListener('message', e => chrome.webview.postMessage({echo: e.data}));"
       "chrome.webview.postMessage('hello');</script>"},
  };
}

// One environment and one page server for the whole test process, made when first asked for. Tests
// get a controller and web view of their own but share this browser, so a test that ends the
// browser ends it for those after it.
class Engine {
 public:
  static Engine& shared() {
    static Engine engine;
    return engine;
  }
  ICoreWebView2Environment* environment() const { return environment_.Get(); }
  PageServer& server() { return server_; }

 private:
  Engine() : server_(pages(0)), environment_(shared_environment()) {}

  // Declared before the environment, so it is made first and destroyed last: the pages can be
  // served for as long as the environment exists.
  PageServer server_;
  ComPtr<ICoreWebView2Environment> environment_;
};

// Gives each test a fresh window, controller and web view in the shared environment. When the test
// is over it checks that the runtime's ledger has nothing left from it.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here keeps the test's body from running, so the tests can use controller_
    // and webview_ without checking them.
    ASSERT_NE(runtime().create, nullptr) << "no engine-backed WebView2Loader.dll beside the test";
    ASSERT_NE(Engine::shared().environment(), nullptr) << "the environment was not made";
    // Taken after the shared environment exists and before anything of this test is made, so that
    // the ledger's report covers this test's objects alone.
    since_ = runtime().checkpoint();
    window_ = CreateWindowExW(0, L"STATIC", L"core test", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    bool done = false;
    HRESULT result = E_FAIL;
    auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [&](HRESULT made, ICoreWebView2Controller* controller) {
          result = made;
          controller_ = controller;
          done = true;
          return S_OK;
        });
    ASSERT_EQ(Engine::shared().environment()->CreateCoreWebView2Controller(window_, handler.Get()), S_OK);
    // Creation completes through this thread's messages, so the thread has to pump them; simply
    // blocking would never see done become true. The handler refers to locals of this function.
    ASSERT_TRUE(pump_until([&] { return done; }));
    ASSERT_EQ(result, S_OK);
    ASSERT_EQ(controller_->get_CoreWebView2(&webview_), S_OK);
    controller_->put_Bounds(RECT{0, 0, 640, 480});
  }

  // GoogleTest calls this even after SetUp failed, hence the checks for what may never have been
  // made. The controller is closed first, then the references are let go, then the window is
  // destroyed: a reference kept past this point would show up in the ledger.
  void TearDown() override {
    if (runtime().report == nullptr) return;
    if (controller_) controller_->Close();
    webview_.Reset();
    controller_.Reset();
    handlers_.clear();
    if (window_ != nullptr) DestroyWindow(window_);
    // What the runtime still had queued lets go of its objects.
    std::string left;
    // Releases may still be queued, so messages are pumped until the report is empty or the limit
    // of 5000 is reached. left keeps the last report, which is then the failure's text.
    pump_until([&] { return (left = ledger_report(since_)).empty(); }, 5000);
    EXPECT_EQ(left, "") << "the runtime's ledger after the test";
  }

  // Adds a handler for one of the web view's events and keeps it to the end.
  template <typename Handler, typename Add, typename Function>
  void on(Add add, REFIID iid, Function function) {
    auto handler = make_handler<Handler>(iid, function);
    EventRegistrationToken token{};
    // add is a pointer to the interface's add_ method, so one helper serves every event. The token
    // is dropped: a handler added here stays registered for the rest of the test.
    ASSERT_EQ((webview_.Get()->*add)(handler.Get(), &token), S_OK);
    handlers_.push_back(handler);
  }

  // Waits for the next NavigationCompleted whatever its outcome, which is why cancelled and failed
  // navigations can use it too. A failed ASSERT leaves only this helper and not the test that
  // called it.
  void navigate_and_wait(const std::string& url) {
    bool completed = false;
    auto handler = make_handler<ICoreWebView2NavigationCompletedEventHandler>(
        IID_ICoreWebView2NavigationCompletedEventHandler,
        [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
          completed = true;
          return S_OK;
        });
    EventRegistrationToken token{};
    webview_->add_NavigationCompleted(handler.Get(), &token);
    ASSERT_EQ(webview_->Navigate(system::to_wide(url).c_str()), S_OK);
    ASSERT_TRUE(pump_until([&] { return completed; })) << url;
    // The handler refers to completed, a local, so it must be off the web view before this
    // function returns.
    webview_->remove_NavigationCompleted(token);
  }

  // Returns the answer as JSON text, so a string comes with its quotes and a missing value is the
  // text "null". If no answer comes, "(no result)" stays, which is not valid JSON and matches no
  // expected value. The checks are EXPECT because ASSERT cannot be used in a function that returns
  // a value.
  std::string execute(const std::string& script) {
    std::string result = "(no result)";
    bool done = false;
    auto handler = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
        IID_ICoreWebView2ExecuteScriptCompletedHandler, [&](HRESULT, LPCWSTR json) {
          result = json == nullptr ? std::string() : system::to_utf8(json);
          done = true;
          return S_OK;
        });
    EXPECT_EQ(webview_->ExecuteScript(system::to_wide(script).c_str(), handler.Get()), S_OK);
    EXPECT_TRUE(pump_until([&] { return done; })) << script;
    return result;
  }

  // Returns the id by which the script can be removed. Waiting for the completion makes sure that
  // the script is registered before the test navigates.
  std::string add_document_script(const char* script) {
    std::string id;
    bool done = false;
    auto handler = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, [&](HRESULT result, LPCWSTR added) {
          EXPECT_EQ(result, S_OK);
          id = added == nullptr ? std::string() : system::to_utf8(added);
          done = true;
          return S_OK;
        });
    EXPECT_EQ(webview_->AddScriptToExecuteOnDocumentCreated(system::to_wide(script).c_str(), handler.Get()), S_OK);
    EXPECT_TRUE(pump_until([&] { return done; }));
    return id;
  }

  PageServer& server() { return Engine::shared().server(); }

  unsigned long long since_ = 0;
  HWND window_ = nullptr;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  // Handlers of different event interfaces are kept together through the base they share.
  std::vector<ComPtr<IUnknown>> handlers_;
};

// Proves the order from inside the documents: both host scripts append to window.order, and the
// pages report what the list held when their own first script ran.
TEST_F(CoreTest, DocumentScriptsRunInEveryDocumentBeforeItsOwnScriptsInTheOrderAdded) {
  const std::string first = add_document_script(first_script);
  const std::string second = add_document_script(second_script);
  // Removal goes by id, so equal ids would make it unclear which script the later removal takes
  // away.
  EXPECT_NE(first, second);
  navigate_and_wait(server().url("/top"));
  EXPECT_EQ(execute("window.seenByPage"), R"(["first","second"])");
  // The frame is of another site: a target of its own, held until it had
  // the scripts too.
  ASSERT_TRUE(pump_until([&] { return execute("window.frameSaw") != "null"; }));
  EXPECT_EQ(execute("window.frameSaw"), R"(["first","second"])");

  // Removed, a script runs in no later document.
  ASSERT_EQ(webview_->RemoveScriptToExecuteOnDocumentCreated(system::to_wide(first).c_str()), S_OK);
  navigate_and_wait(server().url("/a"));
  // Each document has a new window object, so the list starts empty again and holds only what the
  // remaining script added.
  EXPECT_EQ(execute("window.order"), R"(["second"])");
}

// Covers two things: how a script's result becomes JSON, and which document answers a script sent
// while a navigation is starting.
TEST_F(CoreTest, ExecuteScriptAnswersWithJsonAndRunsInTheNewDocumentOnceANavigationStarted) {
  navigate_and_wait(server().url("/a"));
  struct Case {
    const char* script;
    const char* json;
  };
  // Undefined, a thrown error and an object that contains itself have no JSON of their own, and
  // all three are expected as "null". Strings keep their quotes and escapes.
  const Case cases[] = {
      {"1 + 1", "2"},
      {"'text \"quoted\"'", R"("text \"quoted\"")"},
      {"({a: [1, true, null]})", R"({"a":[1,true,null]})"},
      {"undefined", "null"},
      {"(() => {})()", "null"},
      {"throw new Error('no')", "null"},
      {"const cycle = {}; cycle.self = cycle; cycle", "null"},
      {"var declared = 5; declared", "5"},
      {"document.title", R"("a")"},
  };
  for (const auto& c : cases) EXPECT_EQ(execute(c.script), c.json) << c.script;

  // Asked after NavigationStarting: the answer is the next document's.
  std::string during = "(none)";
  // Both the flag and the handler are locals declared before the event handler that uses them by
  // reference, and they are still in scope for the waits below.
  bool answered = false;
  auto answer = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                                                         [&](HRESULT, LPCWSTR json) {
                                                                           during = system::to_utf8(json);
                                                                           answered = true;
                                                                           return S_OK;
                                                                         });
  on<ICoreWebView2NavigationStartingEventHandler>(
      &ICoreWebView2::add_NavigationStarting, IID_ICoreWebView2NavigationStartingEventHandler,
      [&](ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs*) {
        // At this moment /a is still the page shown. A script run there would answer "/a", so the
        // expected "/b" proves that it waited for the new document.
        sender->ExecuteScript(L"location.pathname", answer.Get());
        return S_OK;
      });
  navigate_and_wait(server().url("/b"));
  // Waited for separately, because the completion of the navigation does not say that the script's
  // answer has come.
  ASSERT_TRUE(pump_until([&] { return answered; }));
  EXPECT_EQ(during, R"("/b")");
}

// Follows a short conversation: the page says hello, the host answers, the page echoes the answer.
// Then it checks that a message from a frame stays away from these handlers.
TEST_F(CoreTest, WebMessagesCarryTheTopDocumentsAddressAndFramesDoNotReachTheWebView) {
  std::vector<std::pair<std::string, std::string>> received;  // source, JSON
  std::vector<std::string> strings;
  on<ICoreWebView2WebMessageReceivedEventHandler>(
      &ICoreWebView2::add_WebMessageReceived, IID_ICoreWebView2WebMessageReceivedEventHandler,
      [&](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
        LPWSTR source = nullptr, json = nullptr, text = nullptr;
        args->get_Source(&source);
        args->get_WebMessageAsJson(&json);
        received.emplace_back(take(source), take(json));
        // Succeeds only for a message that is a string, which tells the two apart. "hello" is
        // answered, and the echo comes back as an object and is not, so the exchange ends after
        // two messages instead of going round for ever.
        if (SUCCEEDED(args->TryGetWebMessageAsString(&text))) {
          strings.push_back(take(text));
          sender->PostWebMessageAsString(L"answer");
        } else {
          strings.push_back("(not a string)");
        }
        return S_OK;
      });
  navigate_and_wait(server().url("/talk"));
  ASSERT_TRUE(pump_until([&] { return received.size() >= 2; }));
  // The source is the whole address of the top document, and the JSON form keeps the string's
  // quotes.
  EXPECT_EQ(received[0], std::make_pair(server().url("/talk"), std::string(R"("hello")")));
  EXPECT_EQ(received[1].second, R"({"echo":"answer"})");
  EXPECT_EQ(strings, (std::vector<std::string>{"hello", "(not a string)"}));

  // window.close() of the top document asks the host.
  int close_requests = 0;
  on<ICoreWebView2WindowCloseRequestedEventHandler>(&ICoreWebView2::add_WindowCloseRequested,
                                                    IID_ICoreWebView2WindowCloseRequestedEventHandler,
                                                    [&](ICoreWebView2*, IUnknown*) {
                                                      ++close_requests;
                                                      return S_OK;
                                                    });
  // The trailing 0 gives the script a plain result, so execute gets its answer apart from what
  // closing does.
  execute("window.close(); 0");
  EXPECT_TRUE(pump_until([&] { return close_requests == 1; }));

  // A frame's message is for its frame object, which the web view's
  // handlers are not.
  received.clear();
  navigate_and_wait(server().url("/top"));
  ASSERT_TRUE(pump_until([&] { return execute("window.frameSaw") != "null"; }));
  // The frame posts to its parent first and to the web view second, so seeing frameSaw does not
  // prove that the second message had its chance. The extra pumping gives a wrongly delivered one
  // time to arrive.
  pump_for(300);
  EXPECT_TRUE(received.empty());
}

// Writes each event down as a short text, along with its navigation id, and compares whole lists,
// so that a missing, extra or misplaced event fails the test.
TEST_F(CoreTest, NavigationEventsComeInTheSdksOrderAndACancelledNavigationLeavesThePage) {
  std::vector<std::string> events;
  std::vector<UINT64> ids;
  on<ICoreWebView2NavigationStartingEventHandler>(
      &ICoreWebView2::add_NavigationStarting, IID_ICoreWebView2NavigationStartingEventHandler,
      [&](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        const std::string url = take(uri);
        BOOL user = FALSE;
        args->get_IsUserInitiated(&user);
        UINT64 id = 0;
        args->get_NavigationId(&id);
        ids.push_back(id);
        events.push_back(std::string("starting ") + url.substr(url.rfind('/')) + (user ? " by the host" : ""));
        // Cancelling depends on the address alone, so the same handler serves the host's
        // navigation and the page's own.
        if (url.ends_with("/blocked")) args->put_Cancel(TRUE);
        return S_OK;
      });
  on<ICoreWebView2ContentLoadingEventHandler>(&ICoreWebView2::add_ContentLoading,
                                              IID_ICoreWebView2ContentLoadingEventHandler,
                                              [&](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
                                                UINT64 id = 0;
                                                args->get_NavigationId(&id);
                                                ids.push_back(id);
                                                events.push_back("content loading");
                                                return S_OK;
                                              });
  on<ICoreWebView2NavigationCompletedEventHandler>(
      &ICoreWebView2::add_NavigationCompleted, IID_ICoreWebView2NavigationCompletedEventHandler,
      [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        BOOL success = FALSE;
        COREWEBVIEW2_WEB_ERROR_STATUS status{};
        UINT64 id = 0;
        args->get_IsSuccess(&success);
        args->get_WebErrorStatus(&status);
        args->get_NavigationId(&id);
        ids.push_back(id);
        // A cancelled navigation also reports no success; only its error status sets it apart from
        // a real failure.
        events.push_back(success                                                      ? "completed"
                         : status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED ? "cancelled"
                                                                                      : "failed");
        return S_OK;
      });

  int title_changes = 0;
  on<ICoreWebView2DocumentTitleChangedEventHandler>(&ICoreWebView2::add_DocumentTitleChanged,
                                                    IID_ICoreWebView2DocumentTitleChangedEventHandler,
                                                    [&](ICoreWebView2*, IUnknown*) {
                                                      ++title_changes;
                                                      return S_OK;
                                                    });

  navigate_and_wait(server().url("/a"));
  EXPECT_EQ(events, (std::vector<std::string>{"starting /a by the host", "content loading", "completed"}));
  // Before its <title> the document's title may be a default of the
  // engine's (the SDK allows its address).
  const auto title = [&] {
    // Reads the title anew at each call, because the wait below polls it until the document's own
    // title has arrived.
    LPWSTR text = nullptr;
    webview_->get_DocumentTitle(&text);
    return take(text);
  };
  EXPECT_TRUE(pump_until([&] { return title() == "a"; })) << title();
  EXPECT_GT(title_changes, 0);
  ASSERT_EQ(ids.size(), 3u);
  // One navigation keeps one id from its start to its completion, which lets a host match the
  // events.
  EXPECT_TRUE(ids[0] == ids[1] && ids[1] == ids[2]);

  events.clear();
  navigate_and_wait(server().url("/blocked"));
  // Nothing was loaded, so there is no content loading event between the start and the cancelling.
  EXPECT_EQ(events, (std::vector<std::string>{"starting /blocked by the host", "cancelled"}));

  // The page's own navigation is held at its request all the same.
  events.clear();
  // Started by a script, so the event must not count as the user's: the expected text lacks "by
  // the host".
  execute("location.href = '/blocked'; 0");
  ASSERT_TRUE(pump_until([&] { return events.size() >= 2; }));
  // Both expected events are in by now; pumping on shows that no further one follows the
  // cancelling.
  pump_for(500);
  EXPECT_EQ(events, (std::vector<std::string>{"starting /blocked", "cancelled"}));
  LPWSTR source = nullptr;
  ASSERT_EQ(webview_->get_Source(&source), S_OK);
  // Address and title are both still those of /a, so the cancelled navigation changed neither the
  // web view's account nor the document itself.
  EXPECT_EQ(take(source), server().url("/a"));
  EXPECT_EQ(execute("document.title"), R"("a")");

  // A failed navigation tells the engine's error.
  events.clear();
  navigate_and_wait("http://127.0.0.1:1/");
  // Only the last event is compared: the test asks how the navigation ended, not what came before.
  EXPECT_EQ(events.back(), "failed");
}

// Ends the renderer in two ways, by a protocol command and from outside, and expects the same kind
// of failure each time, with a web view that can navigate again.
TEST_F(CoreTest, ARendererCrashRaisesProcessFailedForTheMainFrame) {
  navigate_and_wait(server().url("/a"));
  std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> kinds;
  on<ICoreWebView2ProcessFailedEventHandler>(&ICoreWebView2::add_ProcessFailed,
                                             IID_ICoreWebView2ProcessFailedEventHandler,
                                             [&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                               COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                                               args->get_ProcessFailedKind(&kind);
                                               kinds.push_back(kind);
                                               return S_OK;
                                             });
  // The command's own answer is of no interest, since the page that should give it is gone; the
  // test waits for ProcessFailed instead.
  auto ignored = make_handler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>(
      IID_ICoreWebView2CallDevToolsProtocolMethodCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; });
  ASSERT_EQ(webview_->CallDevToolsProtocolMethod(L"Page.crash", L"{}", ignored.Get()), S_OK);
  ASSERT_TRUE(pump_until([&] { return !kinds.empty(); }));
  // Compares the whole list, so a second report of the same crash would fail here.
  EXPECT_EQ(kinds, (std::vector{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED}));

  // Loaded again, and killed from outside: the same for the web view.
  navigate_and_wait(server().url("/a"));
  kinds.clear();
  ASSERT_EQ(runtime().kill_renderers(), 1);
  ASSERT_TRUE(pump_until([&] { return !kinds.empty(); }));
  // Only the first report is compared here, unlike after the crash above.
  EXPECT_EQ(kinds.front(), COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  // A navigation after the loss must bring up a working page, and the title read by a script shows
  // that scripts run in it.
  navigate_and_wait(server().url("/b"));
  EXPECT_EQ(execute("document.title"), R"("b")");
}

// Leaves a settings object and a string unreleased on purpose, to show that the ledger names both.
// A ledger that missed them would make the check in TearDown worthless.
TEST_F(CoreTest, TheLedgerReportsAnObjectStillHeldAndAStringNeverFreed) {
  ComPtr<ICoreWebView2Settings> settings;
  ASSERT_EQ(webview_->get_Settings(&settings), S_OK);
  LPWSTR source = nullptr;
  ASSERT_EQ(webview_->get_Source(&source), S_OK);
  const unsigned long long here = since_;
  ComPtr<ICoreWebView2Controller> controller = controller_;
  // Closed before the report is taken, so that what is still listed is there because the test
  // holds it and not because the web view is open. TearDown then closes the same controller again.
  controller_->Close();
  // The settings object was made with the web view, after the checkpoint.
  const std::string report = ledger_report(here);
  EXPECT_NE(report.find("object still alive: Settings"), std::string::npos) << report;
  // Nothing has navigated yet, so the source is the blank page with which the web view was made.
  EXPECT_NE(report.find("out-string never freed: \"about:blank\""), std::string::npos) << report;
  CoTaskMemFree(source);
  settings.Reset();
  // Only the string is checked here, as it is gone the moment it is freed. The rest may need
  // messages to be let go, and TearDown pumps for that.
  EXPECT_EQ(ledger_report(here).find("out-string never freed"), std::string::npos);
}

// The browser's end ends every web view of it. Run on its own
// (--gtest_filter=EngineEndTest.*): the engine does not come back.
// The real runtime ends a creation whose parent window is destroyed with
// E_ABORT, there and then, inside DestroyWindow.
TEST_F(CoreTest, AControllerWhoseParentGoesWhileItIsMadeEndsWithAbort) {
  // A window of this test's own, because the fixture's already has a finished controller and is
  // destroyed in TearDown.
  HWND parent =
      CreateWindowExW(0, L"STATIC", L"going", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  std::vector<HRESULT> results;
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [&](HRESULT result, ICoreWebView2Controller* controller) {
        // A controller delivered in spite of everything is noted as S_FALSE, which cannot be taken
        // for the expected E_ABORT.
        results.push_back(controller == nullptr ? result : S_FALSE);
        return S_OK;
      });
  ASSERT_EQ(Engine::shared().environment()->CreateCoreWebView2Controller(parent, handler.Get()), S_OK);
  // The creation must still be open here, or destroying the parent would test nothing.
  EXPECT_TRUE(results.empty());
  DestroyWindow(parent);
  // No message is pumped between DestroyWindow and this check, so the result can only have come
  // from within that call.
  EXPECT_EQ(results, (std::vector<HRESULT>{E_ABORT}));
  pump_for(300);
  // After pumping there is still one result: the aborted creation must not complete a second time.
  EXPECT_EQ(results.size(), 1u);
}

// A second environment, of another folder, made on a thread of its own (a
// single-threaded apartment, as the SDK asks) while the first lives on this
// one: its creation, its controller's and the page's events complete on
// the thread that made it, from that thread's messages, and never reach
// this one's.
TEST_F(CoreTest, AnEnvironmentMadeOnAnotherThreadRaisesEverythingOnThatThread) {
  // Noted here because the waiting thread below needs it to wake this one.
  const DWORD main_thread = GetCurrentThreadId();
  // Filled on the other thread and compared only after that thread has been joined, so it needs no
  // lock.
  std::vector<std::string> faults;
  std::thread other([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const DWORD own = GetCurrentThreadId();
    // Called first in each completion handler; it compares the running thread with the one that
    // asked.
    const auto here = [&](const char* what) {
      if (GetCurrentThreadId() != own) faults.push_back(std::string(what) + " completed on another thread");
    };
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    bool made = false, completed = false;
    auto environment_done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [&](HRESULT result, ICoreWebView2Environment* made_environment) {
          here("the environment");
          if (FAILED(result)) faults.push_back("the environment failed: " + std::to_string(result));
          environment = made_environment;
          made = true;
          return S_OK;
        });
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // The temporary path already ends in a backslash, so the name is simply appended. The folder
    // is not the shared environment's, which makes this a separate environment and not another
    // view of the first.
    const std::wstring user_data = std::wstring(folder) + L"corvanel-core-test-other-thread";
    HWND parent = CreateWindowExW(0, L"STATIC", L"other thread", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                                  nullptr, nullptr);
    // A creation refused at once is not waited for: the second half runs only if the call
    // succeeded.
    if (FAILED(runtime().create(nullptr, user_data.c_str(), nullptr, environment_done.Get())) ||
        !pump_until([&] { return made; }, 60000)) {
      faults.push_back("the environment's creation never completed on its thread");
    }
    auto controller_done = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [&](HRESULT result, ICoreWebView2Controller* made_controller) {
          here("the controller");
          if (FAILED(result)) faults.push_back("the controller failed: " + std::to_string(result));
          controller = made_controller;
          completed = true;
          return S_OK;
        });
    // Without an environment this step is skipped, since the fault is already noted and the call
    // would go through a null pointer.
    if (environment && (FAILED(environment->CreateCoreWebView2Controller(parent, controller_done.Get())) ||
                        !pump_until([&] { return completed; }))) {
      faults.push_back("the controller's creation never completed on its thread");
    }
    // The order matters: the controller is closed and released before the environment, the window
    // goes next, and the pumping lets queued work finish. COM is shut down last, when no interface
    // pointer is left in this apartment.
    if (controller) controller->Close();
    controller.Reset();
    environment.Reset();
    DestroyWindow(parent);
    pump_for(300);
    CoUninitialize();
  });
  // This thread's loop runs meanwhile, as the first environment's would:
  // nothing of the other's may arrive here.
  std::atomic<bool> joined{false};
  // Joins on behalf of the main thread, which must keep pumping its messages and so cannot block
  // in join itself. joined is atomic because this thread writes it while the main thread reads it.
  std::thread waiter([&] {
    other.join();
    joined = true;
    // A message that does nothing; it only wakes the main thread's loop so that it looks at joined
    // again.
    PostThreadMessageW(main_thread, WM_NULL, 0, 0);
  });
  // The limit is well above the 60000 given to the environment's creation, so a creation that
  // hangs is noted as a fault by its own thread first.
  EXPECT_TRUE(pump_until([&] { return joined.load(); }, 150000));
  // Done whatever the wait's outcome: both threads use locals of this test by reference, and
  // faults may be read only when the other thread has ended.
  waiter.join();
  EXPECT_EQ(faults, std::vector<std::string>{});
}

// What a person sees and does: the engine's frames painted inside the
// parent window, and a click there reaching the page.
TEST_F(CoreTest, ThePageIsPaintedInsideTheParentAndTakesItsClicks) {
  char paint[4] = {};
  // The call returns the value's length without its terminator, so only exactly "0" skips the
  // test. A variable that is not set gives 0, and "10" gives 2; both let it run.
  if (GetEnvironmentVariableA("CORVANEL_ENGINE_RUNTIME_PAINT", paint, sizeof paint) == 1 && paint[0] == '0') {
    GTEST_SKIP() << "painting is switched off";
  }
  // Shows the window without activating it, so the test does not take the focus from whoever is
  // using the machine.
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  controller_->put_IsVisible(TRUE);
  navigate_and_wait(server().url("/red"));
  // The view is found by its class name as a child of the parent, which also shows that the
  // runtime put it inside the host's window.
  HWND view = FindWindowExW(window_, nullptr, L"CorvanelEngineRuntimeView", nullptr);
  ASSERT_NE(view, nullptr);
  // Reads the colour from the screen's side, so it sees what was really painted. If there is no
  // pixel to read, GetPixel gives CLR_INVALID, whose parts are all 255, and reddish turns that
  // down.
  const auto pixel = [&](int x, int y) {
    HDC dc = GetDC(view);
    const COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(view, dc);
    return color;
  };
  const auto reddish = [](COLORREF color) {
    // Leaves room for small shifts from pure red (255, 0, 0). An unpainted white view (255, 255,
    // 255) fails on green and blue.
    return GetRValue(color) > 200 && GetGValue(color) < 60 && GetBValue(color) < 60;
  };
  // The point (400, 300) lies inside the 640 by 480 bounds and clear of the button, so it shows
  // the page's background.
  EXPECT_TRUE(pump_until([&] { return reddish(pixel(400, 300)); }, 10000)) << std::hex << pixel(400, 300);
  // Posted to the queue, as real input would arrive, and handled by the pumping below. The point
  // (50, 50) is inside the button; press and release there make a click.
  PostMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
  PostMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(50, 50));
  // The button's handler changes the title, so the new title proves that the click went through
  // the window into the page.
  EXPECT_TRUE(pump_until([&] { return execute("document.title") == R"("clicked")"; }, 10000));
}

// The same fixture under a suite name of its own, so that a filter can choose it or leave it out.
// After it the shared environment has no browser any more.
class EngineEndTest : public CoreTest {};

TEST_F(EngineEndTest, BrowserKilledClosesTheWebView) {
  navigate_and_wait(server().url("/a"));
  std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> kinds;
  on<ICoreWebView2ProcessFailedEventHandler>(&ICoreWebView2::add_ProcessFailed,
                                             IID_ICoreWebView2ProcessFailedEventHandler,
                                             [&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                               COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                                               args->get_ProcessFailedKind(&kind);
                                               kinds.push_back(kind);
                                               return S_OK;
                                             });
  ASSERT_EQ(runtime().kill_browser(), 1);
  ASSERT_TRUE(pump_until([&] { return !kinds.empty(); }));
  // A browser's end is reported once and as its own kind, not as a renderer's exit.
  EXPECT_EQ(kinds, (std::vector{COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED}));
  LPWSTR source = nullptr;
  // After the browser's end the interfaces can still be called but must answer with an error. The
  // failed call hands out no string, so there is nothing to free.
  EXPECT_EQ(webview_->get_Source(&source), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  EXPECT_EQ(controller_->put_IsVisible(TRUE), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
}

}  // namespace
}  // namespace corvanel::engine_runtime_test
