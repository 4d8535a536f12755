/*
 * Turns the JSON of a paused request into an EngineRequest, wraps that in the COM object a host
 * reads and edits, and writes the edits back as protocol params. engine_request_of validates and
 * converts, and the WebResourceRequest constructor takes over its result. The setters store the
 * new value and raise a flag; write_changes reads those flags later, so what the host left alone
 * is not written.
 */
#include "web_resource_request.h"

#include <utility>

#include "com_ptr.h"
#include "out_values.h"
#include "system/wide_text.h"
#include "web_resource_content.h"
#include "window/engine/base64.h"

namespace corvanel::engine_runtime {
namespace {

using Microsoft::WRL::ComPtr;

// The engine joins repeated headers with newlines; the SDK's collection
// keeps each as an entry.
void append_engine_header(HeaderList& headers, std::string_view name, std::string_view value) {
  // The value a, newline, b gives two entries under one name, and an empty value still gives one
  // empty entry. For the last piece end is npos, and substr cuts the oversized count to what is
  // left.
  std::size_t start = 0;
  for (;;) {
    const auto end = value.find('\n', start);
    headers.append(name, value.substr(start, end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

}  // namespace

Result<EngineRequest> engine_request_of(Element request) {
  EngineRequest converted;
  std::string_view method, url;
  if (request["method"].get(method) != simdjson::SUCCESS || method.empty())
    return make_error("request without a method");
  if (request["url"].get(url) != simdjson::SUCCESS || url.empty()) return make_error("request without a URL");
  converted.method = std::string(method);
  converted.uri = std::string(url);

  simdjson::dom::object headers;
  // Missing headers leave the list empty, but a value that is not a string fails the whole
  // conversion.
  if (request["headers"].get(headers) == simdjson::SUCCESS) {
    for (auto field : headers) {
      std::string_view value;
      if (field.value.get(value) != simdjson::SUCCESS) return make_error("header value is not a string");
      append_engine_header(converted.headers, field.key, value);
    }
  }

  bool has_body = false;
  if (request["hasPostData"].get(has_body) != simdjson::SUCCESS || !has_body) return converted;
  simdjson::dom::array entries;
  if (request["postDataEntries"].get(entries) != simdjson::SUCCESS) {
    converted.body_elsewhere = true;
    return converted;
  }
  // An empty entry list still makes a body, of zero bytes, unlike the null body of a request
  // without post data.
  auto body = std::make_shared<http::Bytes>();
  for (auto entry : entries) {
    std::string_view bytes;
    // One entry without inline bytes puts the whole body elsewhere: the pieces decoded so far are
    // dropped, so a fragment never passes for the body.
    if (entry["bytes"].get(bytes) != simdjson::SUCCESS) {
      converted.body_elsewhere = true;
      return converted;
    }
    if (!window::engine::append_base64_decoded(*body, bytes)) return make_error("the request body is not valid Base64");
  }
  converted.body = std::move(body);
  return converted;
}

WebResourceRequest::WebResourceRequest(EngineRequest request)
    : ComObject("WebResourceRequest", {&IID_ICoreWebView2WebResourceRequest}),
      uri_(std::move(request.uri)),
      method_(std::move(request.method)) {
  if (request.body) content_ = adopt(new ContentStream(std::move(request.body)));
  headers_ = adopt(new HttpRequestHeaders(std::move(request.headers)));
}

HRESULT WebResourceRequest::get_Uri(LPWSTR* uri) { return out_string(system::to_wide(uri_), uri); }

HRESULT WebResourceRequest::put_Uri(LPCWSTR uri) {
  if (uri == nullptr || *uri == L'\0') return E_INVALIDARG;
  uri_ = system::to_utf8(uri);
  // Nothing is compared: putting the same URI again still counts as a change.
  uri_changed_ = true;
  return S_OK;
}

HRESULT WebResourceRequest::get_Method(LPWSTR* method) { return out_string(system::to_wide(method_), method); }

HRESULT WebResourceRequest::put_Method(LPCWSTR method) {
  if (method == nullptr || *method == L'\0') return E_INVALIDARG;
  method_ = system::to_utf8(method);
  method_changed_ = true;
  return S_OK;
}

HRESULT WebResourceRequest::get_Content(IStream** content) { return out_interface<IStream>(content_.Get(), content); }

HRESULT WebResourceRequest::put_Content(IStream* content) {
  // Null is accepted and takes the body away; write_changes then sends an empty postData.
  content_ = content;
  content_changed_ = true;
  return S_OK;
}

HRESULT WebResourceRequest::get_Headers(ICoreWebView2HttpRequestHeaders** headers) {
  return out_interface<ICoreWebView2HttpRequestHeaders>(headers_.Get(), headers);
}

// On failure params may already hold url and method, so the caller has to discard it. Reading
// moves the host's stream to its end, and nothing here rewinds it.
HRESULT WebResourceRequest::write_changes(json::Writer& params) const {
  if (uri_changed_) params.key("url").value(uri_);
  if (method_changed_) params.key("method").value(method_);
  if (content_changed_) {
    http::Bytes body;
    if (content_) {
      if (HRESULT result = read_to_end(content_.Get(), body); FAILED(result)) return result;
    }
    params.key("postData").unescaped_string([&](std::string& out) { window::engine::append_base64(out, body); });
  }
  if (headers_->changed()) {
    // One changed header sends the complete list, the engine's untouched entries included, as the
    // protocol replaces headers as a whole.
    params.key("headers").begin_array();
    for (const auto& header : headers_->list().entries()) {
      params.begin_object().key("name").value(header.name).key("value").value(header.value).end_object();
    }
    params.end_array();
  }
  return S_OK;
}

}  // namespace corvanel::engine_runtime
