#include "web_resource_requested_args.h"

#include <utility>

#include "deferral.h"
#include "web_resource_out_pointer.h"

namespace corvanel::engine_runtime {

using Microsoft::WRL::ComPtr;

WebResourceRequestedArgs::WebResourceRequestedArgs(ComPtr<WebResourceRequest> request,
                                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                                   COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source, Done done)
    : ComObject("WebResourceRequestedEventArgs",
                {&IID_ICoreWebView2WebResourceRequestedEventArgs, &IID_ICoreWebView2WebResourceRequestedEventArgs2}),
      request_(std::move(request)),
      context_(context),
      source_(source),
      done_(std::move(done)) {}

HRESULT WebResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** request) {
  if (out_pointer_missing(request, "ICoreWebView2WebResourceRequestedEventArgs::get_Request")) return E_POINTER;
  *request = request_.Get();
  (*request)->AddRef();
  return S_OK;
}

HRESULT WebResourceRequestedArgs::get_Response(ICoreWebView2WebResourceResponse** response) {
  if (out_pointer_missing(response, "ICoreWebView2WebResourceRequestedEventArgs::get_Response")) return E_POINTER;
  *response = response_.Get();
  if (*response != nullptr) (*response)->AddRef();
  return S_OK;
}

HRESULT WebResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
  // The request has gone on already: a response now reaches nobody, and a
  // host that sets one believes it answered.
  if (finished_) Ledger::instance().fault("response set after the request went on: " + description());
  response_ = response;
  return S_OK;
}

HRESULT WebResourceRequestedArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  if (out_pointer_missing(deferral, "ICoreWebView2WebResourceRequestedEventArgs::GetDeferral")) return E_POINTER;
  *deferral = nullptr;
  if (finished_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  ++open_deferrals_;
  // The deferral keeps these arguments, and so the request, until it
  // completes.
  *deferral = new Deferral(description(), [self = ComPtr<WebResourceRequestedArgs>(this)] {
    --self->open_deferrals_;
    self->finish_if_done();
  });
  return S_OK;
}

HRESULT WebResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  if (out_pointer_missing(context, "ICoreWebView2WebResourceRequestedEventArgs::get_ResourceContext")) {
    return E_POINTER;
  }
  *context = context_;
  return S_OK;
}

HRESULT WebResourceRequestedArgs::get_RequestedSourceKind(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* kind) {
  if (out_pointer_missing(kind, "ICoreWebView2WebResourceRequestedEventArgs2::get_RequestedSourceKind")) {
    return E_POINTER;
  }
  *kind = source_;
  return S_OK;
}

void WebResourceRequestedArgs::raised() {
  raising_ = false;
  finish_if_done();
}

void WebResourceRequestedArgs::abandon() {
  finished_ = true;
  done_ = nullptr;
}

std::string WebResourceRequestedArgs::description() const { return request_->method() + " " + request_->uri(); }

void WebResourceRequestedArgs::finish_if_done() {
  if (raising_ || open_deferrals_ > 0 || finished_) return;
  finished_ = true;
  auto done = std::move(done_);
  if (done) done(*this);
}

}  // namespace corvanel::engine_runtime
