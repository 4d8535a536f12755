// WebResourceRequested for one web view: the filters the host added, its
// handlers, and the engine's requests paused by the protocol's Fetch domain
// in every session of the web view (its page, its frames, its workers),
// raised to the handlers on the UI thread, held by deferrals, fulfilled with
// a response the environment made, or let go on to the network.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "WebView2.h"
#include "engine_link.h"

namespace corvanel::engine_runtime {

// Which of the SDK's source kinds a session's requests are.
enum class RequestSource { document, shared_worker, service_worker };

class ResourceRequests {
 public:
  // sender is the web view the events name as their sender; it owns this.
  static std::unique_ptr<ResourceRequests> make(std::shared_ptr<EngineLink> link, ICoreWebView2* sender);
  virtual ~ResourceRequests() = default;

  // ICoreWebView2's and ICoreWebView2_22's methods, as the SDK documents
  // them.
  virtual HRESULT add_filter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                             COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) = 0;
  virtual HRESULT remove_filter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) = 0;
  virtual HRESULT add_handler(ICoreWebView2WebResourceRequestedEventHandler* handler,
                              EventRegistrationToken* token) = 0;
  virtual HRESULT remove_handler(EventRegistrationToken token) = 0;

  // A session of the web view attached, still paused before it runs
  // anything: ready runs once its requests are intercepted, so that the web
  // view may let it run. The session's Fetch domain is this object's: it
  // pauses every request of the session at the request stage (pattern "*")
  // and matches the filters itself; nothing else enables Fetch there, or
  // its patterns would replace these.
  virtual void attach(const std::string& session, RequestSource source, std::function<void()> ready) = 0;
  virtual void detach(const std::string& session) = 0;
  // Fetch.requestPaused of one of the attached sessions. Every request is
  // answered from here (continued, raised, or failed); params is read
  // before this returns, so the web view may look at a request first (a
  // document it navigates to) and hand it on in the same call.
  virtual void on_request_paused(std::string_view session, Element params) = 0;
  // The web view closed or the engine ended: held requests are released as
  // the SDK says, handlers dropped.
  virtual void close() = 0;
};

// ICoreWebView2Environment::CreateWebResourceResponse.
HRESULT create_web_resource_response(IStream* content, int status_code, LPCWSTR reason_phrase, LPCWSTR headers,
                                     ICoreWebView2WebResourceResponse** response);

}  // namespace corvanel::engine_runtime
