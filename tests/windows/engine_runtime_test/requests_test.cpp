// WebResourceRequested of the engine-backed runtime, through the SDK's own
// interfaces and a real engine: which requests the filters catch, the
// request as the engine made it (its headers, its body as a stream), the
// answers (at once, deferred, or none: on to the network) as the page reads
// them, preflights and service workers. The pages come from a loopback
// server of the test's own, which also tells which requests reached the
// network, and the pages report what they read to it.
#include <windows.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "WebView2.h"
#include "loopback_server.h"
#include "runtime_test_support.h"
#include "system/wide_text.h"
#include "window/win32/com_handler.h"

namespace corvanel::engine_runtime_test {
namespace {

using Microsoft::WRL::ComPtr;
using window::win32::make_handler;

// Runs task from a message of its own on this thread, after whatever runs
// now has returned.
LRESULT CALLBACK run_task(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_APP) return DefWindowProcW(window, message, wparam, lparam);
  std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
  (*task)();
  return 0;
}

void run_later(std::function<void()> task) {
  static const HWND tasks = [] {
    WNDCLASSW type{};
    type.lpfnWndProc = run_task;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"corvanel-requests-test-tasks";
    RegisterClassW(&type);
    return CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
  }();
  PostMessageW(tasks, WM_APP, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(task))));
}

std::string header_of(ICoreWebView2WebResourceRequest* request, const wchar_t* name) {
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  if (FAILED(request->get_Headers(&headers))) return "(no headers)";
  LPWSTR value = nullptr;
  if (FAILED(headers->GetHeader(name, &value))) return "(none)";
  return take(value);
}

struct Raised {
  std::string method;
  std::string uri;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source;
};

// ---- one engine for the program, a web view for each test

class RequestsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(runtime().create, nullptr) << "no engine-backed WebView2Loader.dll beside the test";
    environment_ = shared_environment();
    ASSERT_NE(environment_, nullptr) << "the environment was not made";
    checkpoint_ = runtime().checkpoint();
    window_ = CreateWindowExW(0, L"STATIC", L"requests", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_NE(window_, nullptr);
    HRESULT created = E_PENDING;
    ASSERT_HRESULT_SUCCEEDED(environment_->CreateCoreWebView2Controller(
        window_, make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                     IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                     [&](HRESULT result, ICoreWebView2Controller* made) {
                       created = result;
                       controller_ = made;
                       return S_OK;
                     })
                     .Get()));
    ASSERT_TRUE(pump_until([&] { return created != E_PENDING; }));
    ASSERT_HRESULT_SUCCEEDED(created);
    ComPtr<ICoreWebView2> webview;
    ASSERT_HRESULT_SUCCEEDED(controller_->get_CoreWebView2(&webview));
    ASSERT_HRESULT_SUCCEEDED(
        webview->QueryInterface(IID_ICoreWebView2_22, reinterpret_cast<void**>(webview_.GetAddressOf())));
  }

  void TearDown() override {
    if (webview_ && handler_token_.value != 0) webview_->remove_WebResourceRequested(handler_token_);
    if (controller_) controller_->Close();
    webview_.Reset();
    controller_.Reset();
    if (window_ != nullptr) DestroyWindow(window_);
    // What the runtime still had queued lets go of its objects.
    std::string left;
    pump_until([&] { return (left = ledger_report(checkpoint_)).empty(); }, 5000);
    EXPECT_EQ(left, "") << "the runtime's ledger after the test";
  }

  void on_request(std::function<void(ICoreWebView2WebResourceRequestedEventArgs*)> handler) {
    ASSERT_HRESULT_SUCCEEDED(webview_->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [this, handler = std::move(handler)](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
              ComPtr<ICoreWebView2WebResourceRequest> request;
              ComPtr<ICoreWebView2WebResourceRequestedEventArgs2> args2;
              Raised raised{};
              if (SUCCEEDED(args->get_Request(&request))) {
                LPWSTR text = nullptr;
                if (SUCCEEDED(request->get_Method(&text))) raised.method = take(text);
                if (SUCCEEDED(request->get_Uri(&text))) raised.uri = take(text);
              }
              args->get_ResourceContext(&raised.context);
              if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2WebResourceRequestedEventArgs2,
                                                 reinterpret_cast<void**>(args2.GetAddressOf()))))
                args2->get_RequestedSourceKind(&raised.source);
              raised_.push_back(raised);
              handler(args);
              return S_OK;
            })
            .Get(),
        &handler_token_));
  }

  void add_filter(
      const std::wstring& uri,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL,
      COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL) {
    ASSERT_HRESULT_SUCCEEDED(
        webview_->AddWebResourceRequestedFilterWithRequestSourceKinds(uri.c_str(), context, kinds));
  }

  ComPtr<ICoreWebView2WebResourceResponse> response(int status, const wchar_t* reason, const wchar_t* headers,
                                                    const std::string& body) {
    // A stream of the host's kind, not one of the runtime's.
    ComPtr<IStream> content;
    EXPECT_HRESULT_SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &content));
    ULONG written = 0;
    content->Write(body.data(), static_cast<ULONG>(body.size()), &written);
    content->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    ComPtr<ICoreWebView2WebResourceResponse> made;
    EXPECT_HRESULT_SUCCEEDED(environment_->CreateWebResourceResponse(content.Get(), status, reason, headers, &made));
    return made;
  }

  // Opens the page at path of the server, whose script reports to /report.
  void open_page(const std::string& path, const std::string& script) {
    server_.serve(path, "text/html",
                  "<!doctype html><script>\n"
                  "const report = (value) => fetch('/report', {method: 'POST', body: JSON.stringify(value)});\n"
                  "(async () => {\n" +
                      script + "\n})().catch((error) => report({error: String(error)}));\n</script>");
    ASSERT_HRESULT_SUCCEEDED(webview_->Navigate(system::to_wide(server_.origin() + path).c_str()));
  }
  std::string wait_for_report() {
    EXPECT_TRUE(pump_until([&] { return !server_.report().empty(); })) << "the page reported nothing";
    return server_.report();
  }

  ICoreWebView2Environment* environment_ = nullptr;
  std::uint64_t checkpoint_ = 0;
  HWND window_ = nullptr;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2_22> webview_;
  EventRegistrationToken handler_token_{};
  std::vector<Raised> raised_;
  LoopbackServer server_;
};

// The SDK's own table of filter matches, each URI fetched by a page: a
// request whose URI the filter matches is raised (and answered here), one it
// does not goes on to the network.
TEST_F(RequestsTest, FiltersMatchAsTheSdkSays) {
  struct Case {
    const wchar_t* filter;
    const char* fetched;  // from the page; a fragment never reaches the filter
    const char* requested;
    bool raised;
  };
  const Case cases[] = {
      {L"*", "https://contoso.com/a/b/c", "https://contoso.com/a/b/c", true},
      {L"*://contoso.com/*", "https://contoso.com/a/b/c", "https://contoso.com/a/b/c", true},
      {L"*://contoso.com/*", "https://example.com/?https://contoso.com/", "https://example.com/?https://contoso.com/",
       true},
      {L"example", "https://contoso.com/example", "https://contoso.com/example", false},
      {L"*example", "https://contoso.com/example", "https://contoso.com/example", true},
      {L"*example", "https://contoso.com/path/?example", "https://contoso.com/path/?example", true},
      {L"*example", "https://contoso.com/path/?query#example", "https://contoso.com/path/?query", false},
      {L"*example", "https://example", "https://example/", false},
      {L"*example/", "https://example", "https://example/", true},
      {L"https://xn--qei.example/", "https://\u2764.example/", "https://xn--qei.example/", true},
      {L"https://\u2764.example/", "https://xn--qei.example/", "https://xn--qei.example/", false},
      {L"https://contoso.com/?", "https://contoso.com/a", "https://contoso.com/a", true},
      {L"https://contoso.com/\\?", "https://contoso.com/a", "https://contoso.com/a", false},
      {L"https://contoso.com/\\?", "https://contoso.com/?", "https://contoso.com/?", true},
      {L"https://contoso.com/a\\*", "https://contoso.com/ab", "https://contoso.com/ab", false},
      {L"https://contoso.com/a\\*", "https://contoso.com/a*", "https://contoso.com/a*", true},
  };
  on_request([&](ICoreWebView2WebResourceRequestedEventArgs* args) {
    args->put_Response(response(200, L"OK", L"Access-Control-Allow-Origin: *", "caught").Get());
  });
  open_page("/filters", "await report('loaded');");
  wait_for_report();
  add_filter(L"*/sentinel");
  for (const auto& row : cases) {
    SCOPED_TRACE(system::to_utf8(row.filter) + " against " + row.fetched);
    add_filter(row.filter);
    raised_.clear();
    ComPtr<ICoreWebView2> webview = webview_;
    bool done = false;
    // The row's URI, then one always caught: the engine pauses them in
    // the order the page asks, so once the second is raised the first has
    // been judged.
    const std::string script = "fetch('" + std::string(row.fetched) + "').catch(() => {}); fetch('/sentinel');";
    webview->ExecuteScript(system::to_wide(script).c_str(), make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
                                                                IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                                                [&](HRESULT, LPCWSTR) {
                                                                  done = true;
                                                                  return S_OK;
                                                                })
                                                                .Get());
    ASSERT_TRUE(pump_until([&] { return done; }));
    const auto raised_for = [&](const std::string& uri) {
      for (const auto& raised : raised_) {
        if (raised.uri == uri) return true;
      }
      return false;
    };
    ASSERT_TRUE(pump_until([&] { return raised_for(server_.origin() + "/sentinel"); }));
    if (row.raised) pump_until([&] { return raised_for(row.requested); }, 5000);
    const bool raised_for_it = raised_for(row.requested);
    EXPECT_EQ(raised_for_it, row.raised);
    ASSERT_HRESULT_SUCCEEDED(webview_->RemoveWebResourceRequestedFilterWithRequestSourceKinds(
        row.filter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL));
  }
  // Removing what was never added, and filters for no source at all.
  EXPECT_EQ(webview_->RemoveWebResourceRequestedFilterWithRequestSourceKinds(
                L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL),
            E_INVALIDARG);
  EXPECT_EQ(webview_->AddWebResourceRequestedFilterWithRequestSourceKinds(
                L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE),
            E_INVALIDARG);
}

// A matched request is answered here and never reaches the network; an
// unmatched one, and a matched one left unanswered, go on to it. The answer's
// status, reason, repeated headers and body are what the page reads.
TEST_F(RequestsTest, MatchedRequestsAreAnsweredHereTheOthersReachTheNetwork) {
  add_filter(L"*/answered*");
  add_filter(L"*/unanswered");
  on_request([&](ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    args->get_Request(&request);
    LPWSTR uri = nullptr;
    request->get_Uri(&uri);
    if (take(uri).ends_with("/unanswered")) return;
    args->put_Response(
        response(201, L"Made Here", L"Content-Type: text/plain\r\nX-Test: one\r\nX-Test: two\n", "answered body")
            .Get());
  });
  open_page("/answers", R"(
    const answered = await fetch('/answered?x=1');
    const text = await answered.text();
    const unanswered = await (await fetch('/unanswered')).text();
    const other = await (await fetch('/other')).text();
    await report({status: answered.status, reason: answered.statusText, test: answered.headers.get('x-test'),
                  text, unanswered, other});
  )");
  EXPECT_EQ(wait_for_report(), R"({"status":201,"reason":"Made Here","test":"one, two","text":"answered body",)"
                               R"("unanswered":"from the network","other":"from the network"})");
  EXPECT_FALSE(server_.saw("/answered?x=1"));
  EXPECT_TRUE(server_.saw("/unanswered"));
  EXPECT_TRUE(server_.saw("/other"));
  ASSERT_EQ(raised_.size(), 2u);
  EXPECT_EQ(raised_[0].method, "GET");
  EXPECT_EQ(raised_[0].uri, server_.origin() + "/answered?x=1");
  EXPECT_EQ(raised_[0].source, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
}

// The environment's responses as the SDK describes them: content and
// headers may be null, header lines split at newlines, and the collection
// answers for repeated names in order whatever their case; a line without a
// name is refused. An answer the engine will not take (status 0 with no
// phrase) fails the request rather than leave the page waiting, and a
// deferral completed inside the handler answers at once.
TEST_F(RequestsTest, ResponsesAsTheEnvironmentMakesThem) {
  ComPtr<ICoreWebView2WebResourceResponse> refused;
  EXPECT_EQ(
      environment_->CreateWebResourceResponse(nullptr, 200, L"OK", L"Content-Type: text/plain\nno name", &refused),
      E_INVALIDARG);
  EXPECT_EQ(refused, nullptr);

  ComPtr<ICoreWebView2WebResourceResponse> empty;
  ASSERT_HRESULT_SUCCEEDED(environment_->CreateWebResourceResponse(nullptr, 200, L"Fine", nullptr, &empty));
  ComPtr<ICoreWebView2HttpResponseHeaders> headers;
  ASSERT_HRESULT_SUCCEEDED(empty->get_Headers(&headers));
  EXPECT_HRESULT_SUCCEEDED(headers->AppendHeader(L"X-Many", L"1"));
  EXPECT_HRESULT_SUCCEEDED(headers->AppendHeader(L"x-many", L"2"));
  EXPECT_HRESULT_SUCCEEDED(headers->AppendHeader(L"Access-Control-Allow-Origin", L"*"));
  BOOL contains = FALSE;
  EXPECT_HRESULT_SUCCEEDED(headers->Contains(L"X-MANY", &contains));
  EXPECT_TRUE(contains);
  LPWSTR value = nullptr;
  EXPECT_HRESULT_SUCCEEDED(headers->GetHeader(L"x-Many", &value));
  EXPECT_EQ(take(value), "1");
  EXPECT_HRESULT_FAILED(headers->GetHeader(L"X-None", &value));
  ComPtr<ICoreWebView2HttpHeadersCollectionIterator> many;
  ASSERT_HRESULT_SUCCEEDED(headers->GetHeaders(L"X-MANY", &many));
  std::string seen;
  BOOL has_current = FALSE;
  while (SUCCEEDED(many->get_HasCurrentHeader(&has_current)) && has_current) {
    LPWSTR name = nullptr;
    ASSERT_HRESULT_SUCCEEDED(many->GetCurrentHeader(&name, &value));
    seen += take(name) + "=" + take(value) + ";";
    BOOL has_next = FALSE;
    many->MoveNext(&has_next);
  }
  EXPECT_EQ(seen, "X-Many=1;x-many=2;");
  LPWSTR name = nullptr;
  EXPECT_HRESULT_FAILED(many->GetCurrentHeader(&name, &value));

  add_filter(L"*/empty");
  add_filter(L"*/impossible");
  on_request([&](ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    args->get_Request(&request);
    LPWSTR uri = nullptr;
    request->get_Uri(&uri);
    if (take(uri).ends_with("/impossible")) {
      args->put_Response(response(0, L"", L"", "never").Get());
      return;
    }
    ComPtr<ICoreWebView2Deferral> deferral;
    ASSERT_HRESULT_SUCCEEDED(args->GetDeferral(&deferral));
    args->put_Response(empty.Get());
    EXPECT_HRESULT_SUCCEEDED(deferral->Complete());
  });
  open_page("/responses", R"(
    const answer = await fetch('/empty');
    const text = await answer.text();
    const impossible = await fetch('/impossible').then((r) => 'answered ' + r.status, () => 'failed');
    await report({status: answer.status, reason: answer.statusText, many: answer.headers.get('x-many'), text,
                  impossible});
  )");
  EXPECT_EQ(wait_for_report(), R"({"status":200,"reason":"Fine","many":"1, 2","text":"","impossible":"failed"})");
  EXPECT_FALSE(server_.saw("/empty"));
  EXPECT_FALSE(server_.saw("/impossible"));
}

// A POST body of megabytes arrives as a stream of exactly the page's bytes,
// with the engine's own headers (Origin among them); the same bytes sent back
// as the response's content reach the page whole.
TEST_F(RequestsTest, LargeBodiesTravelAsStreamsBothWays) {
  constexpr std::size_t size = 12 * 1024 * 1024 + 7;
  add_filter(L"*/upload");
  std::string body;
  std::string content_type, origin;
  on_request([&](ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    args->get_Request(&request);
    content_type = header_of(request.Get(), L"content-type");
    origin = header_of(request.Get(), L"Origin");
    ComPtr<IStream> content;
    ASSERT_HRESULT_SUCCEEDED(request->get_Content(&content));
    ASSERT_TRUE(content);
    char chunk[65536];
    ULONG read = 0;
    while (SUCCEEDED(content->Read(chunk, sizeof chunk, &read)) && read > 0) body.append(chunk, read);
    args->put_Response(response(200, L"OK", L"Content-Type: application/octet-stream", body).Get());
  });
  open_page("/post", "const bytes = new Uint8Array(" + std::to_string(size) +
                         ").map((_, i) => (i * 7) & 255);\n"
                         "const answer = await fetch('/upload', {method: 'POST', body: bytes, headers: "
                         "{'Content-Type': 'application/octet-stream'}});\n"
                         "const back = new Uint8Array(await answer.arrayBuffer());\n"
                         "await report({size: back.length, same: back.every((byte, i) => byte === bytes[i])});");
  EXPECT_EQ(wait_for_report(), R"({"size":)" + std::to_string(size) + R"(,"same":true})");
  ASSERT_EQ(body.size(), size);
  bool exact = true;
  for (std::size_t i = 0; i < size && exact; ++i) exact = static_cast<unsigned char>(body[i]) == ((i * 7) & 255);
  EXPECT_TRUE(exact);
  EXPECT_EQ(content_type, "application/octet-stream");
  EXPECT_EQ(origin, server_.origin());
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0].method, "POST");
}

// A deferral holds the request past the handler; the answer set later, from
// a later message, is what the page gets.
TEST_F(RequestsTest, DeferredResponseCompletedFromALaterMessage) {
  add_filter(L"*/later");
  ComPtr<ICoreWebView2WebResourceRequestedEventArgs> held;
  ComPtr<ICoreWebView2Deferral> deferral;
  on_request([&](ICoreWebView2WebResourceRequestedEventArgs* args) {
    held = args;
    ASSERT_HRESULT_SUCCEEDED(args->GetDeferral(&deferral));
  });
  open_page("/deferred", "await report(await (await fetch('/later')).text());");
  ASSERT_TRUE(pump_until([&] { return deferral != nullptr; }));
  // Held: nothing reaches the page or the network while the deferral is open.
  pump_for(500);
  EXPECT_EQ(server_.report(), "");
  HRESULT completed = E_PENDING;
  run_later([&] {
    EXPECT_HRESULT_SUCCEEDED(held->put_Response(response(200, L"OK", L"Content-Type: text/plain", "later").Get()));
    completed = deferral->Complete();
    deferral.Reset();
    held.Reset();
  });
  EXPECT_EQ(wait_for_report(), "\"later\"");
  EXPECT_HRESULT_SUCCEEDED(completed);
  EXPECT_FALSE(server_.saw("/later"));
}

// The SDK says Complete should run once: a second one is refused, and the
// ledger tells of it; a deferral let go without Complete leaves its request
// waiting (nothing could complete it any more), and the ledger tells of that
// too.
TEST_F(RequestsTest, DeferralMisuseIsReported) {
  add_filter(L"*/twice");
  add_filter(L"*/forgotten");
  ComPtr<ICoreWebView2Deferral> twice;
  on_request([&](ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2Deferral> deferral;
    ASSERT_HRESULT_SUCCEEDED(args->GetDeferral(&deferral));
    ComPtr<ICoreWebView2WebResourceRequest> request;
    args->get_Request(&request);
    LPWSTR uri = nullptr;
    request->get_Uri(&uri);
    if (take(uri).ends_with("/twice")) twice = deferral;
  });
  open_page("/misuse", R"(
    fetch('/forgotten').then(() => report('the forgotten request was answered'));
    await fetch('/twice');
    await report('twice');
  )");
  ASSERT_TRUE(pump_until([&] { return twice != nullptr; }));
  EXPECT_HRESULT_SUCCEEDED(twice->Complete());
  EXPECT_EQ(wait_for_report(), "\"twice\"");
  EXPECT_HRESULT_FAILED(twice->Complete());
  twice.Reset();
  pump_for(500);
  EXPECT_EQ(server_.report(), "\"twice\"");
  EXPECT_FALSE(server_.saw("/forgotten"));
  const std::string report = ledger_report(checkpoint_);
  EXPECT_NE(report.find("GET " + server_.origin() + "/twice"), std::string::npos) << report;
  EXPECT_NE(report.find("released without Complete: GET " + server_.origin() + "/forgotten"), std::string::npos)
      << report;
  // The faults are this test's findings, not its leftovers.
  checkpoint_ = runtime().checkpoint();
}

// A request no answer is set for goes on as the host changed it: another
// method, body, URI and headers reach the network.
TEST_F(RequestsTest, ChangesToTheRequestReachTheNetwork) {
  add_filter(L"*/changed");
  on_request([&](ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    ASSERT_HRESULT_SUCCEEDED(args->get_Request(&request));
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    ASSERT_HRESULT_SUCCEEDED(request->get_Headers(&headers));
    EXPECT_HRESULT_SUCCEEDED(headers->SetHeader(L"X-Added", L"by the host"));
    EXPECT_HRESULT_SUCCEEDED(headers->RemoveHeader(L"X-Removed"));
    BOOL contains = TRUE;
    EXPECT_HRESULT_SUCCEEDED(headers->Contains(L"x-removed", &contains));
    EXPECT_FALSE(contains);
    EXPECT_EQ(headers->SetHeader(L"Bad:Name", L"x"), E_INVALIDARG);
    EXPECT_HRESULT_SUCCEEDED(request->put_Method(L"POST"));
    EXPECT_HRESULT_SUCCEEDED(request->put_Uri(system::to_wide(server_.origin() + "/elsewhere").c_str()));
    ComPtr<IStream> body;
    ASSERT_HRESULT_SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &body));
    ULONG written = 0;
    body->Write("new body", 8, &written);
    body->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    EXPECT_HRESULT_SUCCEEDED(request->put_Content(body.Get()));
  });
  open_page("/changes", R"(
    const answer = await fetch('/changed', {headers: {'X-Removed': 'yes'}});
    await report(await answer.text());
  )");
  EXPECT_EQ(wait_for_report(), "\"from the network\"");
  EXPECT_FALSE(server_.saw("/changed"));
  bool found = false;
  for (const auto& seen : server_.seen()) {
    if (seen.path != "/elsewhere") continue;
    found = true;
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "new body");
    EXPECT_NE(seen.head.find("X-Added: by the host\r\n"), std::string::npos) << seen.head;
    EXPECT_EQ(seen.head.find("X-Removed"), std::string::npos) << seen.head;
  }
  EXPECT_TRUE(found);
}

// A cross-origin request with a header of its own is preceded by a preflight;
// both are raised as the engine makes them, and the page gets the answer to
// the request only once the preflight's answer allows it.
TEST_F(RequestsTest, PreflightIsRaisedAsTheEngineMakesIt) {
  const std::string other_origin = "http://localhost:" + std::to_string(server_.port());
  add_filter(system::to_wide(other_origin + "/api"));
  std::map<std::string, std::string> preflight;
  std::string put_custom, put_origin;
  on_request([&](ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    args->get_Request(&request);
    LPWSTR method = nullptr;
    request->get_Method(&method);
    if (take(method) == "OPTIONS") {
      for (const wchar_t* name : {L"Origin", L"Access-Control-Request-Method", L"Access-Control-Request-Headers"}) {
        preflight[system::to_utf8(name)] = header_of(request.Get(), name);
      }
      const std::wstring allow = L"Access-Control-Allow-Origin: " + system::to_wide(server_.origin()) +
                                 L"\nAccess-Control-Allow-Methods: PUT\nAccess-Control-Allow-Headers: x-custom";
      args->put_Response(response(204, L"No Content", allow.c_str(), "").Get());
      return;
    }
    put_custom = header_of(request.Get(), L"X-Custom");
    put_origin = header_of(request.Get(), L"Origin");
    args->put_Response(
        response(200, L"OK", (L"Access-Control-Allow-Origin: " + system::to_wide(server_.origin())).c_str(), "put done")
            .Get());
  });
  open_page("/preflight", "const answer = await fetch('" + other_origin +
                              "/api', {method: 'PUT', headers: {'X-Custom': 'yes'}, body: 'x'});\n"
                              "await report(await answer.text());");
  EXPECT_EQ(wait_for_report(), "\"put done\"");
  ASSERT_EQ(raised_.size(), 2u);
  EXPECT_EQ(raised_[0].method, "OPTIONS");
  EXPECT_EQ(raised_[1].method, "PUT");
  EXPECT_EQ(preflight["Origin"], server_.origin());
  EXPECT_EQ(preflight["Access-Control-Request-Method"], "PUT");
  EXPECT_EQ(preflight["Access-Control-Request-Headers"], "x-custom");
  EXPECT_EQ(put_custom, "yes");
  EXPECT_EQ(put_origin, server_.origin());
  EXPECT_FALSE(server_.saw("/api"));
}

// A service worker's own requests are raised with its source kind, for a
// filter that takes that kind; a filter for documents only lets them by.
TEST_F(RequestsTest, ServiceWorkerRequestsHaveTheirSourceKind) {
  server_.serve("/worker.js", "text/javascript",
                "self.addEventListener('install', () => self.skipWaiting());\n"
                "self.addEventListener('activate', (e) => e.waitUntil(clients.claim()));\n"
                "self.addEventListener('message', async (e) => {\n"
                "  const caught = await (await fetch('/from-worker')).text();\n"
                "  const passed = await (await fetch('/documents-only')).text();\n"
                "  e.source.postMessage(caught + '|' + passed);\n"
                "});");
  add_filter(L"*/from-worker", COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER);
  add_filter(L"*/documents-only", COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
  on_request([&](ICoreWebView2WebResourceRequestedEventArgs* args) {
    args->put_Response(response(200, L"OK", L"Content-Type: text/plain", "caught").Get());
  });
  open_page("/worker", R"(
    await navigator.serviceWorker.register('/worker.js');
    const registration = await navigator.serviceWorker.ready;
    const answer = new Promise((resolve) => navigator.serviceWorker.onmessage = (m) => resolve(m.data));
    registration.active.postMessage('go');
    const seen = await answer;
    // The profile is the program's: the next page of this origin starts clean.
    await registration.unregister();
    await report(seen);
  )");
  EXPECT_EQ(wait_for_report(), "\"caught|from the network\"");
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0].uri, server_.origin() + "/from-worker");
  EXPECT_EQ(raised_[0].source, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER);
  EXPECT_TRUE(server_.saw("/documents-only"));
}

}  // namespace
}  // namespace corvanel::engine_runtime_test
