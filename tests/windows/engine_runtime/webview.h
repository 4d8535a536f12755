// The web view: one page target of the engine, its sessions (the page, its
// frames and workers, each attached paused and let run once its scripts and
// request interception are in place), its documents, and the SDK's methods
// and events on them. Split by concern:
//   webview.cpp            the COM surface: methods, event registration, Close
//   webview_sessions.cpp   attaching the page and what it brings, routing events
//   webview_scripts.cpp    document-creation scripts, ExecuteScript, web messages
//   webview_navigation.cpp NavigationStarting to NavigationCompleted, titles, crashes
//   webview_profile.cpp    the profile (colour scheme)
// UI thread only.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com_object.h"
#include "engine_link.h"
#include "event_handlers.h"
#include "resource_requests.h"
#include "settings.h"
#include "unmodelled_surface.h"

namespace corvanel::engine_runtime {

using Microsoft::WRL::ComPtr;

class Profile;

// What a web view is made with, from the environment and the controller's
// options.
struct WebViewLaunch {
  std::shared_ptr<EngineLink> link;
  ComPtr<ICoreWebView2Environment> environment;
  std::wstring engine_user_agent;
  std::wstring profile_name;
  bool in_private = false;
  std::wstring profile_path;
};

// What the controller hears from its web view.
struct WebViewOwner {
  // The page attached and is ready (S_OK), or could not be made.
  std::function<void(HRESULT)> created;
  // A screencast frame: base64 JPEG data.
  std::function<void(std::string_view data)> frame;
  // The engine closed the web view (its browser went).
  std::function<void()> gone;
};

class WebView final : public ComObject<Unmodelled<ICoreWebView2_22>> {
 public:
  WebView(WebViewLaunch launch, WebViewOwner owner);

  // Makes the page target; owner.created runs later with the outcome.
  void start();
  // Controller's calls.
  void close();
  bool closed() const { return closed_; }
  void set_viewport(int width, int height, double zoom);
  void set_focused(bool focused);
  void set_background(COREWEBVIEW2_COLOR color);
  void set_painting(bool painting);
  // A protocol command to the page's own session (input, screencast).
  void send_to_page(std::string_view method, std::string params, ReplyCallback callback = {});
  // The engine's browser process went without being asked.
  void browser_gone();
  // The profile changed the preferred colour scheme.
  void apply_color_scheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme);

  // ICoreWebView2
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* handler,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* handler,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR method, LPCWSTR parameters, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override;
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE GoBack() override;
  HRESULT STDMETHODCALLTYPE GoForward() override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  // ICoreWebView2_2
  HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) override;
  // ICoreWebView2_13
  HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** profile) override;
  // ICoreWebView2_22
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilterWithRequestSourceKinds(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                                      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
  HRESULT STDMETHODCALLTYPE
  RemoveWebResourceRequestedFilterWithRequestSourceKinds(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                                         COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;

 private:
  ~WebView() override;

  struct Session {
    std::string target_id;
    std::string type;  // "page", "iframe", "worker", "shared_worker", "service_worker"
    bool ready = false;
    // The engine's identifier of each document script in this session, by
    // the script's id.
    std::map<std::string, std::string> script_identifiers;
  };
  struct DocumentScript {
    std::string id;
    std::string source;
  };
  struct PendingScript {
    std::string source;
    ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler;
  };
  // The top-level navigation under way, from NavigationStarting on.
  struct Navigation {
    UINT64 id = 0;
    std::string url;
    std::string network_id;  // the document request's, once seen
    bool committed = false;
    std::string error;  // the engine's net error text, once failed
    int http_status = 0;
  };

  // ---- sessions (webview_sessions.cpp)
  void on_event(std::string_view session, std::string_view method, Element params);
  void attach_main(std::string session_id);
  void on_attached(std::string_view parent_session, Element params);
  void on_detached(const std::string& session_id);
  void set_up_session(const std::string& session_id, bool main);
  void let_run(const std::string& session_id);
  void apply_settings_to(const std::string& session_id);
  void apply_settings();
  bool is_document_session(const Session& session) const;
  std::vector<std::string> document_sessions() const;
  void fail_creation(HRESULT result);

  // ---- scripts and messages (webview_scripts.cpp)
  void add_document_script(const std::string& session_id, const DocumentScript& script,
                           std::function<void(HRESULT)> added = {});
  void run_script(PendingScript script, const std::string& context);
  void flush_scripts();
  void on_binding_called(std::string_view session, Element params);
  void deliver_message(std::string data_expression);
  void on_context_created(std::string_view session, Element params);
  void on_contexts_cleared(std::string_view session);

  // ---- navigation (webview_navigation.cpp)
  static Navigation started(UINT64 id, std::string url);
  void start_navigation(std::string url, bool user_initiated, std::function<void()> go);
  bool raise_navigation_starting(const std::string& url, bool user_initiated, bool redirected, UINT64 id);
  void on_request_paused(std::string_view session, Element params);
  void on_frame_navigated(std::string_view session, Element params);
  void on_navigated_within_document(std::string_view session, Element params);
  void on_load_event_fired(std::string_view session);
  void on_loading_failed(std::string_view session, Element params);
  void on_response_received(std::string_view session, Element params);
  void on_navigate_reply(UINT64 id, const Reply& reply);
  void complete_navigation(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status);
  void on_target_info_changed(Element params);
  void title_changed(std::wstring title);
  void on_window_open(Element params);
  void on_target_crashed(std::string_view session);
  void raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind, COREWEBVIEW2_PROCESS_FAILED_REASON reason,
                            std::wstring description);
  void raise_later(std::function<void()> raise);

  WebViewLaunch launch_;
  WebViewOwner owner_;
  ComPtr<Settings> settings_;
  ComPtr<Profile> profile_;
  std::unique_ptr<ResourceRequests> requests_;
  std::unique_ptr<EngineLink::Subscription> subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool closed_ = false;
  bool created_ = false;
  bool browser_gone_ = false;

  std::string browser_context_;  // for InPrivate: a context of its own
  std::string target_id_;        // the page, and its main frame's id
  std::string main_session_;
  std::map<std::string, Session> sessions_;

  std::vector<DocumentScript> document_scripts_;
  std::uint64_t next_script_id_ = 1;
  std::string binding_name_;
  std::string delivery_name_;

  // The current top document's default context (its unique id), and
  // whether a navigation has started since it was made: ExecuteScript then
  // waits for the new document.
  std::string document_context_;
  std::map<std::int64_t, std::string> main_contexts_;  // context id -> unique id
  bool awaiting_document_ = false;
  std::string context_at_start_;
  std::deque<PendingScript> waiting_scripts_;

  std::wstring source_ = L"about:blank";
  std::wstring title_;
  std::optional<Navigation> navigation_;
  UINT64 next_navigation_id_ = 1;
  std::optional<UINT64> host_navigation_;  // started by Navigate, its document request not yet seen
  bool user_gesture_pending_ = false;

  struct Viewport {
    int width = 0, height = 0;
    double zoom = 1.0;
  };
  std::optional<Viewport> viewport_;
  std::optional<COREWEBVIEW2_COLOR> background_;
  bool focused_ = false;
  bool painting_ = false;
  COREWEBVIEW2_PREFERRED_COLOR_SCHEME color_scheme_ = COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO;

  EventHandlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  EventHandlers<ICoreWebView2ContentLoadingEventHandler> content_loading_;
  EventHandlers<ICoreWebView2SourceChangedEventHandler> source_changed_;
  EventHandlers<ICoreWebView2HistoryChangedEventHandler> history_changed_;
  EventHandlers<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
  EventHandlers<ICoreWebView2ProcessFailedEventHandler> process_failed_;
  EventHandlers<ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
  EventHandlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
  EventHandlers<ICoreWebView2DocumentTitleChangedEventHandler> document_title_changed_;
  EventHandlers<ICoreWebView2WindowCloseRequestedEventHandler> window_close_requested_;
};

}  // namespace corvanel::engine_runtime
