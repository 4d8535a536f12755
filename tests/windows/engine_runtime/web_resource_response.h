// The response a host makes with the environment's CreateWebResourceResponse
// and sets on WebResourceRequested's arguments; the request is fulfilled with
// it once the event (and any deferral) completes.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <string>

#include "WebView2.h"
#include "com_object.h"
#include "http_headers.h"

namespace corvanel::engine_runtime {

class WebResourceResponse final : public ComObject<ICoreWebView2WebResourceResponse> {
 public:
  WebResourceResponse(Microsoft::WRL::ComPtr<IStream> content, int status, std::wstring reason, HeaderList headers);

  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override;
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override;
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

 private:
  Microsoft::WRL::ComPtr<IStream> content_;
  Microsoft::WRL::ComPtr<HttpResponseHeaders> headers_;
  int status_;
  std::wstring reason_;
};

}  // namespace corvanel::engine_runtime
