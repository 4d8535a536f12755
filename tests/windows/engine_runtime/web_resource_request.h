// The request of one WebResourceRequested event, as the engine paused it:
// method, URI (without fragment, as the engine sends it), the engine's own
// headers and the body. The host may change all four before the request
// goes on; the changes reach the engine when it does.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <memory>
#include <string>

#include "WebView2.h"
#include "com_object.h"
#include "common/http.h"
#include "common/json_writer.h"
#include "common/result.h"
#include "engine_link.h"
#include "http_headers.h"

namespace corvanel::engine_runtime {

struct EngineRequest {
  std::string method;
  std::string uri;
  HeaderList headers;
  std::shared_ptr<const http::Bytes> body;  // null: no body
  // The engine said there is a body but did not send all of it inline.
  bool body_elsewhere = false;
};

// The protocol's Network.Request of a Fetch.requestPaused.
Result<EngineRequest> engine_request_of(Element request);

class WebResourceRequest final : public ComObject<ICoreWebView2WebResourceRequest> {
 public:
  explicit WebResourceRequest(EngineRequest request);

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override;
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override;
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override;

  const std::string& uri() const { return uri_; }
  const std::string& method() const { return method_; }
  // The host's changes as the members of Fetch.continueRequest's params
  // (url, method, postData, headers); a body stream that cannot be read is
  // the error.
  HRESULT write_changes(json::Writer& params) const;

 private:
  std::string uri_;
  std::string method_;
  Microsoft::WRL::ComPtr<IStream> content_;
  Microsoft::WRL::ComPtr<HttpRequestHeaders> headers_;
  bool uri_changed_ = false;
  bool method_changed_ = false;
  bool content_changed_ = false;
};

}  // namespace corvanel::engine_runtime
