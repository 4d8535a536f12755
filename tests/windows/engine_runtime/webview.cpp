/*
 * Carries the host-facing side of a web view: it turns SDK calls into protocol commands for the
 * page's session, keeps the registered handlers, and takes everything down on close. Page commands
 * go through send_to_page, which needs an attached session, and host callbacks that must not run
 * inside a reply go through raise_later. closed_ gates the SDK methods, while the shared alive_
 * flag stops callbacks already queued. The controller's settings are stored before they are sent,
 * so they are kept even while no page is attached.
 */
#include "webview.h"
#include "com_ptr.h"

#include <simdjson.h>

#include <algorithm>

#include "common/json.h"
#include "common/json_writer.h"
#include "out_values.h"
#include "system/wide_text.h"
#include "ui_thread.h"
#include "webview_profile.h"

namespace corvanel::engine_runtime {

// Settings, profile and requests are given a plain pointer to this web view, or a callback holding
// one, not a counted reference. That avoids a cycle, and it is why close detaches or closes each
// of them.
WebView::WebView(WebViewLaunch launch, WebViewOwner owner)
    : ComObject("WebView", {&IID_ICoreWebView2,    &IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4,
                            &IID_ICoreWebView2_5,  &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,
                            &IID_ICoreWebView2_9,  &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12,
                            &IID_ICoreWebView2_13, &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16,
                            &IID_ICoreWebView2_17, &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20,
                            &IID_ICoreWebView2_21, &IID_ICoreWebView2_22}),
      launch_(std::move(launch)),
      owner_(std::move(owner)) {
  settings_ = adopt(new Settings(launch_.engine_user_agent, [this] { apply_settings(); }));
  profile_ = adopt(new Profile(this, launch_.profile_name, launch_.in_private, launch_.profile_path));
  requests_ = ResourceRequests::make(launch_.link, this);
}

WebView::~WebView() { close(); }

// The SDK: Close releases every handler, and the web view answers nothing
// more; what the page still had in flight is let go.
void WebView::close() {
  // Close can come from the host, the controller or the destructor. The flag is set before
  // anything is released, so a nested call returns here instead of starting over.
  if (closed_) return;
  closed_ = true;
  *alive_ = false;
  // Let go from the loop: Close may come from a handler that an event of
  // this very subscription is raising.
  post_to_ui([subscription = std::shared_ptr<EngineLink::Subscription>(std::move(subscription_))] {});
  // Comes before the target is closed below, while the link can still carry commands.
  if (requests_) requests_->close();
  // The callback given to the settings holds a raw pointer, and a host may keep its Settings
  // object longer than this web view.
  settings_->detach();
  profile_->detach();
  // An empty id means no target was made. Once the link has ended there is no engine left to tell,
  // and only the local cleanup below remains.
  if (!target_id_.empty() && !launch_.link->ended()) {
    launch_.link->send("", "Target.closeTarget", json::object_of("targetId", target_id_));
  }
  // The page goes first, then the context it lived in. browser_context_ is empty unless the web
  // view is InPrivate, so other web views skip this step.
  if (!browser_context_.empty() && !launch_.link->ended()) {
    launch_.link->send("", "Target.disposeBrowserContext", json::object_of("browserContextId", browser_context_));
  }
  for (auto& script : waiting_scripts_) {
    // A script that never ran gets no result; the handler is let go.
    script.handler.Reset();
  }
  waiting_scripts_.clear();
  navigation_starting_.clear();
  content_loading_.clear();
  source_changed_.clear();
  history_changed_.clear();
  navigation_completed_.clear();
  process_failed_.clear();
  web_message_received_.clear();
  new_window_requested_.clear();
  document_title_changed_.clear();
  window_close_requested_.clear();
  // Drops the controller's callbacks with all they captured; from here on it hears no more from
  // this web view.
  owner_ = {};
}

void WebView::raise_later(std::function<void()> raise) {
  // The reference keeps the web view in memory until the task has run, and the flag is read only
  // then. A Close between posting and running therefore drops the event, though the object still
  // exists.
  post_to_ui([alive = alive_, self = ComPtr<WebView>(this), raise = std::move(raise)] {
    if (*alive) raise();
  });
}

void WebView::send_to_page(std::string_view method, std::string params, ReplyCallback callback) {
  // Without a session the command is dropped, not queued, and its callback never runs. The setters
  // further down store their value first for this reason.
  if (closed_ || main_session_.empty()) return;
  launch_.link->send(main_session_, method, params, std::move(callback));
}

// ---- ICoreWebView2

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
  if (closed_) return closed_error;
  return out_interface<ICoreWebView2Settings>(settings_.Get(), settings);
}

HRESULT WebView::get_Source(LPWSTR* uri) {
  if (closed_) return closed_error;
  return out_string(source_, uri);
}

HRESULT WebView::get_DocumentTitle(LPWSTR* title) {
  if (closed_) return closed_error;
  return out_string(title_, title);
}

HRESULT WebView::get_Environment(ICoreWebView2Environment** environment) {
  if (closed_) return closed_error;
  return out_interface(launch_.environment.Get(), environment);
}

HRESULT WebView::get_Profile(ICoreWebView2Profile** profile) {
  if (closed_) return closed_error;
  return out_interface<ICoreWebView2Profile>(profile_.Get(), profile);
}

HRESULT WebView::get_BrowserProcessId(UINT32* value) {
  if (closed_) return closed_error;
  return out_value(static_cast<UINT32>(launch_.link->browser_process_id()), value);
}

HRESULT WebView::Reload() {
  if (closed_) return closed_error;
  std::string url = system::to_utf8(source_);
  // The reload is handed over as the step that start_navigation is to take, so it is treated as a
  // navigation like others, marked as started by the user.
  start_navigation(url, true, [this] { send_to_page("Page.reload", "{}"); });
  return S_OK;
}

HRESULT WebView::Stop() {
  if (closed_) return closed_error;
  send_to_page("Page.stopLoading", "{}");
  return S_OK;
}

// History is not modelled: the engine's own, untold.
HRESULT WebView::get_CanGoBack(BOOL* value) { return closed_ ? closed_error : out_flag(false, value); }
HRESULT WebView::get_CanGoForward(BOOL* value) { return closed_ ? closed_error : out_flag(false, value); }
// Going back or forward succeeds without sending anything, in line with the two flags above, which
// report that there is nowhere to go.
HRESULT WebView::GoBack() { return closed_ ? closed_error : S_OK; }
HRESULT WebView::GoForward() { return closed_ ? closed_error : S_OK; }

// Checks the arguments at once and reports the engine's answer later through the handler. S_OK
// here means only that the arguments were accepted; a command the engine refuses shows up as
// E_FAIL in the handler.
HRESULT WebView::CallDevToolsProtocolMethod(LPCWSTR method, LPCWSTR parameters,
                                            ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) {
  if (closed_) return closed_error;
  if (method == nullptr || parameters == nullptr) return E_POINTER;
  std::string params = system::to_utf8(parameters);
  // Empty text is no valid JSON and would be refused below, so it is taken as a call without
  // parameters.
  if (params.empty()) params = "{}";
  // The protocol takes params as an object, so valid JSON of another kind, such as [1], is refused
  // too.
  if (auto parsed = json::parse(params); !parsed || !parsed->is_object()) return E_INVALIDARG;
  // Holds a reference to the handler until the reply arrives, as the host may release its own
  // right after this call.
  ComPtr<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler> done(handler);
  send_to_page(system::to_utf8(method), std::move(params), [this, done](const Reply& reply) {
    std::string answer;
    HRESULT result = S_OK;
    if (reply.ok()) {
      answer = simdjson::minify(reply.result);
    } else {
      result = E_FAIL;
      // The failure text is JSON as well, an object with a message member, so a handler can parse
      // the answer in both cases.
      answer = json::object_of("message", reply.error);
    }
    if (!done) return;
    // The handler runs from the UI loop, not inside the reply, and not at all once the web view is
    // closed. The lambda owns the text, which keeps the pointer passed to Invoke valid during the
    // call.
    raise_later([done, result, text = system::to_wide(answer)] { done->Invoke(result, text.c_str()); });
  });
  return S_OK;
}

// ---- filters and requests: the web view's ResourceRequests

HRESULT WebView::add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                          EventRegistrationToken* token) {
  if (closed_) return closed_error;
  return requests_->add_handler(handler, token);
}
HRESULT WebView::remove_WebResourceRequested(EventRegistrationToken token) {
  if (closed_) return closed_error;
  return requests_->remove_handler(token);
}
HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (closed_) return closed_error;
  // The older method has no source kinds, so it stands for document requests alone. The removal
  // below passes the same kind, which makes the two a pair.
  return requests_->add_filter(uri, context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
}
HRESULT WebView::RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (closed_) return closed_error;
  return requests_->remove_filter(uri, context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
}
HRESULT WebView::AddWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
  if (closed_) return closed_error;
  return requests_->add_filter(uri, context, kinds);
}
HRESULT WebView::RemoveWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
  if (closed_) return closed_error;
  return requests_->remove_filter(uri, context, kinds);
}

// ---- events

#define CORVANEL_WEBVIEW_EVENT(Name, Handler, field)                             \
  HRESULT WebView::add_##Name(Handler* handler, EventRegistrationToken* token) { \
    if (closed_) return closed_error;                                            \
    return field.add(handler, token);                                            \
  }                                                                              \
  HRESULT WebView::remove_##Name(EventRegistrationToken token) {                 \
    if (closed_) return closed_error;                                            \
    return field.remove(token);                                                  \
  }
// Each line defines an add and a remove method over one handler list. A token belongs to the list
// that issued it, and after Close both methods answer closed_error, the lists having been emptied.
CORVANEL_WEBVIEW_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigation_starting_)
CORVANEL_WEBVIEW_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, content_loading_)
CORVANEL_WEBVIEW_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler, source_changed_)
CORVANEL_WEBVIEW_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler, history_changed_)
CORVANEL_WEBVIEW_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, navigation_completed_)
CORVANEL_WEBVIEW_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, process_failed_)
CORVANEL_WEBVIEW_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, web_message_received_)
CORVANEL_WEBVIEW_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, new_window_requested_)
CORVANEL_WEBVIEW_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler, document_title_changed_)
CORVANEL_WEBVIEW_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler, window_close_requested_)
#undef CORVANEL_WEBVIEW_EVENT

}  // namespace corvanel::engine_runtime

namespace corvanel::engine_runtime {

// ---- what the controller sets

// The viewport in CSS pixels is the controller's bounds over its zoom; the
// engine draws it at the zoom's scale, so its frames fill the bounds.
void WebView::set_viewport(int width, int height, double zoom) {
  // Remembered before the check, so a size set ahead of the page is not lost. The zoom divides
  // both sides below and must be above zero.
  viewport_ = Viewport{width, height, zoom};
  if (closed_ || main_session_.empty()) return;
  json::Writer metrics;
  metrics.begin_object();
  // Rounds to the nearest pixel: a width of 1000 at zoom 1.5 is 666.67 and becomes 667; at zoom
  // 1.25 it is exactly 800. The lower bound of 1 matters for a collapsed window, since the
  // protocol reads 0 as no override.
  metrics.key("width").value(std::max(1, static_cast<int>(width / zoom + 0.5)));
  metrics.key("height").value(std::max(1, static_cast<int>(height / zoom + 0.5)));
  metrics.key("deviceScaleFactor").value(zoom).key("mobile").value(false).end_object();
  send_to_page("Emulation.setDeviceMetricsOverride", std::move(metrics).take());
}

// Focus reaches the page as the engine's focus emulation: with it the
// document has focus (document.hasFocus(), focus events) as a focused
// window's would.
void WebView::set_focused(bool focused) {
  focused_ = focused;
  if (closed_ || main_session_.empty()) return;
  json::Writer params;
  params.begin_object().key("enabled").value(focused).end_object();
  send_to_page("Emulation.setFocusEmulationEnabled", std::move(params).take());
}

void WebView::set_background(COREWEBVIEW2_COLOR color) {
  background_ = color;
  if (closed_ || main_session_.empty()) return;
  json::Writer params;
  params.begin_object().key("color").begin_object();
  params.key("r").value(static_cast<int>(color.R)).key("g").value(static_cast<int>(color.G));
  // The protocol wants alpha from 0 to 1 but the colours from 0 to 255, so only A is divided: 255
  // gives 1.0 and 0 a fully transparent background.
  params.key("b").value(static_cast<int>(color.B)).key("a").value(color.A / 255.0).end_object().end_object();
  send_to_page("Emulation.setDefaultBackgroundColorOverride", std::move(params).take());
}

void WebView::set_painting(bool painting) {
  // Keeps a repeated call from starting or stopping the screencast twice.
  if (painting == painting_) return;
  painting_ = painting;
  if (closed_ || main_session_.empty()) return;
  if (painting) {
    // Asks for every frame as JPEG; without a size limit here, the frames follow the viewport set
    // above.
    send_to_page("Page.startScreencast", R"({"format":"jpeg","quality":85,"everyNthFrame":1})");
  } else {
    send_to_page("Page.stopScreencast", "{}");
  }
}

}  // namespace corvanel::engine_runtime
