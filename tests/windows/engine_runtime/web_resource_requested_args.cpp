/*
 * Holds one request while the host decides on it and calls the done callback once when nobody
 * holds it back any more. Three members decide that: raising_ while handlers run, the count of
 * open deferrals, and finished_. Both raised and a completing deferral end in finish_if_done,
 * which checks all three; abandon closes that path without calling done.
 */
#include "web_resource_requested_args.h"

#include <utility>

#include "deferral.h"
#include "out_values.h"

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
  return out_interface<ICoreWebView2WebResourceRequest>(request_.Get(), request);
}

HRESULT WebResourceRequestedArgs::get_Response(ICoreWebView2WebResourceResponse** response) {
  return out_interface<ICoreWebView2WebResourceResponse>(response_.Get(), response);
}

HRESULT WebResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
  // The request has gone on already: a response now reaches nobody, and a
  // host that sets one believes it answered.
  if (finished_) Ledger::instance().fault("response set after the request went on: " + description());
  response_ = response;
  return S_OK;
}

HRESULT WebResourceRequestedArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  if (deferral == nullptr) return E_POINTER;
  *deferral = nullptr;
  // Once the request has gone on there is nothing left to delay. While another deferral is still
  // open, a new one can be taken even after the handlers returned.
  if (finished_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  ++open_deferrals_;
  // The deferral keeps these arguments, and so the request, until it
  // completes.
  *deferral = new Deferral(description(), [self = ComPtr<WebResourceRequestedArgs>(this)] {
    // With two deferrals taken, raised finds a count of 2 and the first completion leaves 1, so
    // neither goes further; the second reaches 0 and finishes.
    --self->open_deferrals_;
    self->finish_if_done();
  });
  return S_OK;
}

HRESULT WebResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  return out_value(context_, context);
}

HRESULT WebResourceRequestedArgs::get_RequestedSourceKind(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* kind) {
  return out_value(source_, kind);
}

void WebResourceRequestedArgs::raised() {
  // Must be cleared before the check. Until then a deferral completed inside a handler cannot
  // finish the event while other handlers are still to run.
  raising_ = false;
  finish_if_done();
}

void WebResourceRequestedArgs::abandon() {
  // Later completions still count down, but finish_if_done stops at this flag. Dropping done_ also
  // releases whatever it captured.
  finished_ = true;
  done_ = nullptr;
}

std::string WebResourceRequestedArgs::description() const { return request_->method() + " " + request_->uri(); }

void WebResourceRequestedArgs::finish_if_done() {
  if (raising_ || open_deferrals_ > 0 || finished_) return;
  // Set before done runs, so a call back into these arguments from there cannot finish them twice.
  finished_ = true;
  auto done = std::move(done_);
  if (done) done(*this);
}

}  // namespace corvanel::engine_runtime
