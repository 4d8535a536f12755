// Top-level navigations as the SDK tells them: NavigationStarting (held: the
// host's own navigations before they are sent, the page's at their document
// request, which the Fetch domain pauses; redirects there too, with the
// same id), SourceChanged, ContentLoading and HistoryChanged at the commit,
// NavigationCompleted at the load event or the failure; and the page's
// title, its new windows, its renderer's crash and the browser's end.
#include <simdjson.h>

#include "com_ptr.h"
#include "common/json.h"
#include "common/json_writer.h"
#include "common/url.h"
#include "event_args.h"
#include "out_values.h"
#include "system/wide_text.h"
#include "web_error_status.h"
#include "webview.h"

namespace corvanel::engine_runtime {
namespace {

std::string_view string_at(Element element, std::string_view key) {
  std::string_view value;
  if (element[key].get(value) != simdjson::SUCCESS) return {};
  return value;
}

// A paused request at its response stage carries a status or an error.
bool is_response_stage(Element paused) {
  std::int64_t status = 0;
  return paused["responseStatusCode"].get(status) == simdjson::SUCCESS ||
         !string_at(paused, "responseErrorReason").empty();
}

}  // namespace

WebView::Navigation WebView::started(UINT64 id, std::string url) {
  Navigation navigation;
  navigation.id = id;
  navigation.url = std::move(url);
  return navigation;
}

HRESULT WebView::Navigate(LPCWSTR uri) {
  if (closed_) return closed_error;
  if (uri == nullptr) return E_POINTER;
  auto parsed = parse_url(system::to_utf8(uri));
  if (!parsed) return E_INVALIDARG;
  // The navigation that starts is to the address as the engine parses it
  // (by the URL Standard, as parse_url does), and NavigationStarting gives
  // "the uri of the requested navigation" (the SDK), as the page's own
  // navigations give the engine's form at their request.
  std::string url = parsed->href();
  start_navigation(url, true, [this, url] {
    const UINT64 id = navigation_ ? navigation_->id : 0;
    send_to_page("Page.navigate", json::object_of("url", url), [this, alive = alive_, id](const Reply& reply) {
      if (*alive) on_navigate_reply(id, reply);
    });
  });
  return S_OK;
}

// The SDK's limit is 2 MB of content; the document is the engine's
// about:blank with the content written into it.
HRESULT WebView::NavigateToString(LPCWSTR html) {
  if (closed_) return closed_error;
  if (html == nullptr) return E_POINTER;
  std::string content = system::to_utf8(html);
  if (content.size() > 2 * 1024 * 1024) return E_INVALIDARG;
  start_navigation("about:blank", true, [this, content = std::move(content)] {
    send_to_page("Page.navigate", R"({"url":"about:blank"})", [this, alive = alive_, content](const Reply& reply) {
      if (!*alive || !reply.ok()) return;
      json::Writer params;
      params.begin_object().key("frameId").value(target_id_).key("html").value(content).end_object();
      send_to_page("Page.setDocumentContent", std::move(params).take());
    });
  });
  return S_OK;
}

// Later, from the loop, as the SDK says; go sends the navigation when no
// handler cancelled it.
void WebView::start_navigation(std::string url, bool user_initiated, std::function<void()> go) {
  const UINT64 id = next_navigation_id_++;
  raise_later([this, url = std::move(url), user_initiated, go = std::move(go), id] {
    if (!raise_navigation_starting(url, user_initiated, false, id)) return;
    host_navigation_ = id;
    go();
  });
}

// true when the navigation goes on. From here on ExecuteScript waits for
// the new document; a cancelled navigation completes at once, unsuccessful.
bool WebView::raise_navigation_starting(const std::string& url, bool user_initiated, bool redirected, UINT64 id) {
  const bool was_awaiting = awaiting_document_;
  const std::string context_before = context_at_start_;
  if (!redirected) {
    awaiting_document_ = true;
    context_at_start_ = document_context_;
  }
  ComPtr<NavigationStartingArgs> args;
  args = adopt(new NavigationStartingArgs(system::to_wide(url), user_initiated, redirected, id));
  navigation_starting_.raise(static_cast<ICoreWebView2*>(this), args.Get());
  if (closed_) return false;
  if (!args->cancelled()) {
    if (!redirected) navigation_ = started(id, url);
    return true;
  }
  if (!redirected) {
    awaiting_document_ = was_awaiting;
    context_at_start_ = context_before;
  } else {
    navigation_.reset();
    awaiting_document_ = false;
  }
  ComPtr<NavigationCompletedArgs> completed;
  completed = adopt(new NavigationCompletedArgs(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, false, id, 0));
  navigation_completed_.raise(static_cast<ICoreWebView2*>(this), completed.Get());
  flush_scripts();
  return false;
}

void WebView::on_request_paused(std::string_view session, Element params) {
  Element request;
  const bool top_document = session == main_session_ && string_at(params, "resourceType") == "Document" &&
                            string_at(params, "frameId") == target_id_ && !is_response_stage(params) &&
                            params["request"].get(request) == simdjson::SUCCESS;
  if (!top_document) return requests_->on_request_paused(session, params);
  std::string network_id(string_at(params, "networkId"));
  std::string url(string_at(request, "url"));
  url += string_at(request, "urlFragment");
  bool go_on = true;
  if (host_navigation_ && navigation_ && navigation_->id == *host_navigation_ && navigation_->network_id.empty()) {
    // The host's own navigation: its NavigationStarting was raised before
    // it was sent.
    navigation_->network_id = network_id;
  } else if (navigation_ && !navigation_->network_id.empty() && navigation_->network_id == network_id &&
             !navigation_->committed) {
    go_on = raise_navigation_starting(url, false, true, navigation_->id);
  } else {
    // The page's own (a link, a form, a script): not a user's gesture that
    // this runtime could tell.
    const UINT64 id = next_navigation_id_++;
    go_on = raise_navigation_starting(url, false, false, id);
    if (go_on) navigation_->network_id = network_id;
  }
  host_navigation_.reset();
  if (go_on) return requests_->on_request_paused(session, params);
  json::Writer failed;
  failed.begin_object().key("requestId").value(string_at(params, "requestId")).key("errorReason").value("Aborted");
  launch_.link->send(session, "Fetch.failRequest", std::move(failed.end_object()).take());
}

void WebView::on_navigate_reply(UINT64 id, const Reply& reply) {
  if (!navigation_ || navigation_->id != id) return;
  std::string_view error = reply.ok() ? string_at(reply.result, "errorText") : std::string_view("net::ERR_FAILED");
  if (error.empty()) return;
  navigation_->error = std::string(error);
  // Aborted: no error page commits, so nothing else will end it.
  if (error == "net::ERR_ABORTED") complete_navigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
}

void WebView::on_frame_navigated(std::string_view session, Element params) {
  Element frame;
  if (session != main_session_ || params["frame"].get(frame) != simdjson::SUCCESS) return;
  if (string_at(frame, "id") != target_id_) return;
  std::string url(string_at(frame, "url"));
  url += string_at(frame, "urlFragment");
  std::string_view unreachable = string_at(frame, "unreachableUrl");
  const bool error_page = !unreachable.empty() || url.starts_with("chrome-error://");
  if (!unreachable.empty()) url = std::string(unreachable);
  if (!navigation_) navigation_ = started(next_navigation_id_++, url);
  navigation_->committed = true;
  const UINT64 id = navigation_->id;
  std::wstring source = system::to_wide(url);
  const bool source_changed = source != source_;
  source_ = std::move(source);
  if (source_changed) {
    ComPtr<SourceChangedArgs> changed;
    changed = adopt(new SourceChangedArgs(true));
    source_changed_.raise(static_cast<ICoreWebView2*>(this), changed.Get());
  }
  ComPtr<ContentLoadingArgs> loading;
  loading = adopt(new ContentLoadingArgs(error_page, id));
  content_loading_.raise(static_cast<ICoreWebView2*>(this), loading.Get());
  history_changed_.raise(static_cast<ICoreWebView2*>(this), nullptr);
}

void WebView::on_navigated_within_document(std::string_view session, Element params) {
  if (session != main_session_ || string_at(params, "frameId") != target_id_) return;
  std::wstring source = system::to_wide(string_at(params, "url"));
  if (source == source_) return;
  source_ = std::move(source);
  ComPtr<SourceChangedArgs> changed;
  changed = adopt(new SourceChangedArgs(false));
  source_changed_.raise(static_cast<ICoreWebView2*>(this), changed.Get());
  history_changed_.raise(static_cast<ICoreWebView2*>(this), nullptr);
}

void WebView::on_load_event_fired(std::string_view session) {
  if (session != main_session_ || !navigation_ || !navigation_->committed) return;
  if (!navigation_->error.empty()) return complete_navigation(false, web_error_status(navigation_->error));
  if (http_status_fails(navigation_->http_status)) {
    return complete_navigation(false, http_error_status(navigation_->http_status));
  }
  complete_navigation(true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
}

void WebView::on_loading_failed(std::string_view session, Element params) {
  if (session != main_session_ || !navigation_ || string_at(params, "type") != "Document") return;
  if (navigation_->network_id.empty() || string_at(params, "requestId") != navigation_->network_id) return;
  navigation_->error = std::string(string_at(params, "errorText"));
  bool canceled = false;
  if (params["canceled"].get(canceled) == simdjson::SUCCESS && canceled && !navigation_->committed) {
    complete_navigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
  } else if (navigation_->error == "net::ERR_ABORTED" && !navigation_->committed) {
    complete_navigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
  }
}

void WebView::on_response_received(std::string_view session, Element params) {
  if (session != main_session_ || !navigation_ || string_at(params, "type") != "Document") return;
  if (string_at(params, "requestId") != navigation_->network_id) return;
  std::int64_t status = 0;
  if (params["response"]["status"].get(status) == simdjson::SUCCESS)
    navigation_->http_status = static_cast<int>(status);
}

void WebView::complete_navigation(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  if (!navigation_) return;
  const Navigation ended = *navigation_;
  navigation_.reset();
  if (!ended.committed) {
    // Nothing replaced the document: scripts waiting for a new one run in
    // the one there is.
    awaiting_document_ = false;
    flush_scripts();
  }
  ComPtr<NavigationCompletedArgs> completed;
  completed = adopt(new NavigationCompletedArgs(status, success, ended.id, ended.http_status));
  navigation_completed_.raise(static_cast<ICoreWebView2*>(this), completed.Get());
}

void WebView::on_target_info_changed(Element params) {
  Element info;
  if (params["targetInfo"].get(info) != simdjson::SUCCESS || string_at(info, "targetId") != target_id_) return;
  title_changed(system::to_wide(string_at(info, "title")));
}

// From the target's own account (at a commit: a default, its address) and
// from the document's script, which sees the <title> and document.title.
void WebView::title_changed(std::wstring title) {
  if (title == title_) return;
  title_ = std::move(title);
  document_title_changed_.raise(static_cast<ICoreWebView2*>(this), nullptr);
}

// The engine opens the window whatever the handlers say; one they handle
// without giving a web view is closed again as soon as the engine has it.
void WebView::on_window_open(Element params) {
  bool gesture = false;
  if (params["userGesture"].get(gesture) != simdjson::SUCCESS) gesture = false;
  ComPtr<NewWindowArgs> args;
  args = adopt(new NewWindowArgs(system::to_wide(string_at(params, "url")),
                                 system::to_wide(string_at(params, "windowName")), gesture));
  new_window_requested_.raise(static_cast<ICoreWebView2*>(this), args.Get());
  if (!args->handled() || closed_) return;
  launch_.link->send("", "Target.getTargets", "{}", [this, alive = alive_](const Reply& reply) {
    simdjson::dom::array targets;
    if (!*alive || !reply.ok() || reply.result["targetInfos"].get(targets) != simdjson::SUCCESS) return;
    for (Element info : targets) {
      if (string_at(info, "openerId") != target_id_ || string_at(info, "type") != "page") continue;
      launch_.link->send("", "Target.closeTarget", json::object_of("targetId", string_at(info, "targetId")));
    }
  });
}

void WebView::on_target_crashed(std::string_view session) {
  const bool main = session == main_session_;
  if (main) {
    // The engine keeps the target and shows its own page for the crash;
    // the document is gone, and a script waits for the next.
    main_contexts_.clear();
    document_context_.clear();
    navigation_.reset();
  }
  raise_process_failed(main ? COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED
                            : COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED,
                       COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED, L"renderer");
}

void WebView::raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind, COREWEBVIEW2_PROCESS_FAILED_REASON reason,
                                   std::wstring description) {
  ComPtr<ProcessFailedArgs> args;
  args = adopt(new ProcessFailedArgs(kind, reason, std::move(description)));
  process_failed_.raise(static_cast<ICoreWebView2*>(this), args.Get());
}

// The SDK: the web view moves to the closed state; the app makes a new one.
void WebView::browser_gone() {
  if (closed_) return;
  browser_gone_ = true;
  raise_later([this] {
    raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED,
                         COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED, L"browser");
    auto gone = owner_.gone;
    close();
    if (gone) gone();
  });
}

}  // namespace corvanel::engine_runtime
