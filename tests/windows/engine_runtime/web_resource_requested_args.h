// The arguments of one WebResourceRequested event. The event is done when
// every handler has returned and every deferral taken has completed; then
// the request goes on, once: fulfilled with the response set, or on to the
// network as the engine made it (with the host's changes).
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <functional>
#include <string>

#include "WebView2.h"
#include "com_object.h"
#include "web_resource_request.h"

namespace corvanel::engine_runtime {

class WebResourceRequestedArgs final : public ComObject<ICoreWebView2WebResourceRequestedEventArgs2> {
 public:
  using Done = std::function<void(WebResourceRequestedArgs& args)>;

  WebResourceRequestedArgs(Microsoft::WRL::ComPtr<WebResourceRequest> request,
                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                           COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source, Done done);

  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;
  HRESULT STDMETHODCALLTYPE get_RequestedSourceKind(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* kind) override;

  // Every handler has returned.
  void raised();
  // The request cannot go on any more (its web view closed, its target
  // went): nothing is sent for it, whatever completes later.
  void abandon();

  WebResourceRequest& request() { return *request_.Get(); }
  ICoreWebView2WebResourceResponse* response() { return response_.Get(); }
  // "POST https://…", for the ledger and the log.
  std::string description() const;

 private:
  void finish_if_done();

  Microsoft::WRL::ComPtr<WebResourceRequest> request_;
  Microsoft::WRL::ComPtr<ICoreWebView2WebResourceResponse> response_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_;
  Done done_;
  bool raising_ = true;
  bool finished_ = false;
  int open_deferrals_ = 0;
};

}  // namespace corvanel::engine_runtime
