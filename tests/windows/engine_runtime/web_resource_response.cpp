/*
 * Builds the response object a host answers with, from a stream, a status, a reason and header
 * text. create_web_resource_response is the way in: it parses the headers first and makes the
 * object only if they are all well formed. After that the object is plain storage, whose setters
 * replace what the getters hand out.
 */
#include "web_resource_response.h"

#include <utility>

#include "com_ptr.h"
#include "out_values.h"
#include "resource_requests.h"
#include "system/wide_text.h"

namespace corvanel::engine_runtime {
namespace {

// Strips spaces and tabs at both ends and keeps inner ones: for two spaces, "a b" and a tab, start
// is 2 and the last kept index 4, so 3 characters remain. Text of blanks alone gives an empty
// view.
std::wstring_view trimmed(std::wstring_view text) {
  const auto start = text.find_first_not_of(L" \t");
  if (start == std::wstring_view::npos) return {};
  return text.substr(start, text.find_last_not_of(L" \t") - start + 1);
}

// "Name: value" lines, split at newlines (a CR before one belongs to it);
// empty lines are skipped, a line without a name is refused.
HRESULT parse_header_lines(LPCWSTR text, HeaderList& headers) {
  if (text == nullptr) return S_OK;
  std::wstring_view rest(text);
  while (!rest.empty()) {
    const auto end = rest.find(L'\n');
    std::wstring_view line = rest.substr(0, end);
    rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
    // Has to come before the blank check: trimmed leaves a CR in place, so an empty line ending in
    // CR LF would otherwise be refused for lacking a colon.
    if (line.ends_with(L'\r')) line.remove_suffix(1);
    if (trimmed(line).empty()) continue;
    // The first colon splits the line, so "X: a:b" gives the name X and the value a:b.
    const auto colon = line.find(L':');
    if (colon == std::wstring_view::npos) return E_INVALIDARG;
    const std::wstring_view name = trimmed(line.substr(0, colon));
    // Blanks around a name are dropped, but one inside it refuses the text. Entries appended
    // before a refused line stay in headers, so the caller must not use the list then.
    if (name.empty() || name.find_first_of(L" \t\r") != std::wstring_view::npos) return E_INVALIDARG;
    headers.append(system::to_utf8(name), system::to_utf8(trimmed(line.substr(colon + 1))));
  }
  return S_OK;
}

}  // namespace

WebResourceResponse::WebResourceResponse(Microsoft::WRL::ComPtr<IStream> content, int status, std::wstring reason,
                                         HeaderList headers)
    : ComObject("WebResourceResponse", {&IID_ICoreWebView2WebResourceResponse}),
      content_(std::move(content)),
      status_(status),
      reason_(std::move(reason)) {
  headers_ = adopt(new HttpResponseHeaders(std::move(headers)));
}

HRESULT WebResourceResponse::get_Content(IStream** content) { return out_interface<IStream>(content_.Get(), content); }

HRESULT WebResourceResponse::put_Content(IStream* content) {
  content_ = content;
  return S_OK;
}

HRESULT WebResourceResponse::get_Headers(ICoreWebView2HttpResponseHeaders** headers) {
  return out_interface<ICoreWebView2HttpResponseHeaders>(headers_.Get(), headers);
}

HRESULT WebResourceResponse::get_StatusCode(int* status) { return out_value(status_, status); }

HRESULT WebResourceResponse::put_StatusCode(int status) {
  status_ = status;
  return S_OK;
}

HRESULT WebResourceResponse::get_ReasonPhrase(LPWSTR* reason) { return out_string(reason_, reason); }

HRESULT WebResourceResponse::put_ReasonPhrase(LPCWSTR reason) {
  // Null clears the phrase, since a wstring cannot be built from a null pointer.
  reason_ = reason == nullptr ? std::wstring() : std::wstring(reason);
  return S_OK;
}

HRESULT create_web_resource_response(IStream* content, int status_code, LPCWSTR reason_phrase, LPCWSTR headers,
                                     ICoreWebView2WebResourceResponse** response) {
  if (response == nullptr) return E_POINTER;
  *response = nullptr;
  // Parsed into a local list, so a refused text leaves *response null and no object made.
  HeaderList parsed;
  if (HRESULT result = parse_header_lines(headers, parsed); FAILED(result)) return result;
  *response =
      new WebResourceResponse(content, status_code, reason_phrase == nullptr ? L"" : reason_phrase, std::move(parsed));
  return S_OK;
}

}  // namespace corvanel::engine_runtime
