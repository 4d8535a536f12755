#include "http_headers.h"

#include <wrl/client.h>

#include "common/http.h"
#include "out_values.h"
#include "system/wide_text.h"

namespace corvanel::engine_runtime {
namespace {

constexpr HRESULT not_found = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

// A name or value that would split the message it goes into is refused
// where the host sets it, not later where the engine would refuse it.
bool valid_name(LPCWSTR name) {
  if (name == nullptr || *name == L'\0') return false;
  for (const wchar_t* at = name; *at != L'\0'; ++at) {
    if (*at == L':' || *at == L'\r' || *at == L'\n' || *at == L' ' || *at == L'\t') return false;
  }
  return true;
}

bool valid_value(LPCWSTR value) {
  if (value == nullptr) return false;
  for (const wchar_t* at = value; *at != L'\0'; ++at) {
    if (*at == L'\r' || *at == L'\n') return false;
  }
  return true;
}

std::string utf8(LPCWSTR text) { return text == nullptr ? std::string() : system::to_utf8(text); }

HRESULT first_value(const HeaderList& headers, LPCWSTR name, LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  if (name == nullptr) return E_INVALIDARG;
  const Header* found = headers.first(utf8(name));
  if (found == nullptr) return not_found;
  return out_string(system::to_wide(found->value), value);
}

HRESULT iterator_of(std::vector<Header> headers, ICoreWebView2HttpHeadersCollectionIterator** iterator) {
  if (iterator == nullptr) return E_POINTER;
  *iterator = new HttpHeadersIterator(std::move(headers));
  return S_OK;
}

HRESULT contains_in(const HeaderList& headers, LPCWSTR name, BOOL* contains) {
  return out_flag(name != nullptr && headers.first(utf8(name)) != nullptr, contains);
}

}  // namespace

void HeaderList::append(std::string_view name, std::string_view value) {
  entries_.push_back({std::string(name), std::string(value)});
}

void HeaderList::set(std::string_view name, std::string_view value) {
  bool placed = false;
  std::erase_if(entries_, [&](Header& header) {
    if (!http::names_equal(header.name, name)) return false;
    if (placed) return true;
    header.value = std::string(value);
    placed = true;
    return false;
  });
  if (!placed) append(name, value);
}

bool HeaderList::remove(std::string_view name) {
  return std::erase_if(entries_, [&](const Header& header) { return http::names_equal(header.name, name); }) > 0;
}

const Header* HeaderList::first(std::string_view name) const {
  for (const auto& header : entries_) {
    if (http::names_equal(header.name, name)) return &header;
  }
  return nullptr;
}

std::vector<Header> HeaderList::all(std::string_view name) const {
  std::vector<Header> found;
  for (const auto& header : entries_) {
    if (http::names_equal(header.name, name)) found.push_back(header);
  }
  return found;
}

HttpHeadersIterator::HttpHeadersIterator(std::vector<Header> headers)
    : ComObject("HttpHeadersCollectionIterator", {&IID_ICoreWebView2HttpHeadersCollectionIterator}),
      headers_(std::move(headers)) {}

HRESULT HttpHeadersIterator::GetCurrentHeader(LPWSTR* name, LPWSTR* value) {
  if (name == nullptr || value == nullptr) {
    return E_POINTER;
  }
  *name = *value = nullptr;
  if (at_ >= headers_.size()) return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);
  if (HRESULT result = out_string(system::to_wide(headers_[at_].name), name); FAILED(result)) return result;
  return out_string(system::to_wide(headers_[at_].value), value);
}

HRESULT HttpHeadersIterator::get_HasCurrentHeader(BOOL* has_current) {
  return out_flag(at_ < headers_.size(), has_current);
}

HRESULT HttpHeadersIterator::MoveNext(BOOL* has_next) {
  if (has_next == nullptr) return E_POINTER;
  if (at_ < headers_.size()) ++at_;
  *has_next = at_ < headers_.size();
  return S_OK;
}

HttpRequestHeaders::HttpRequestHeaders(HeaderList headers)
    : ComObject("HttpRequestHeaders", {&IID_ICoreWebView2HttpRequestHeaders}), headers_(std::move(headers)) {}

HRESULT HttpRequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value) { return first_value(headers_, name, value); }

HRESULT HttpRequestHeaders::GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** headers) {
  if (name == nullptr) return E_INVALIDARG;
  return iterator_of(headers_.all(utf8(name)), headers);
}

HRESULT HttpRequestHeaders::Contains(LPCWSTR name, BOOL* contains) { return contains_in(headers_, name, contains); }

HRESULT HttpRequestHeaders::SetHeader(LPCWSTR name, LPCWSTR value) {
  if (!valid_name(name) || !valid_value(value)) return E_INVALIDARG;
  headers_.set(utf8(name), utf8(value));
  changed_ = true;
  return S_OK;
}

HRESULT HttpRequestHeaders::RemoveHeader(LPCWSTR name) {
  if (name == nullptr) return E_INVALIDARG;
  if (headers_.remove(utf8(name))) changed_ = true;
  return S_OK;
}

HRESULT HttpRequestHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** headers) {
  return iterator_of(headers_.entries(), headers);
}

HttpResponseHeaders::HttpResponseHeaders(HeaderList headers)
    : ComObject("HttpResponseHeaders", {&IID_ICoreWebView2HttpResponseHeaders}), headers_(std::move(headers)) {}

HRESULT HttpResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
  if (!valid_name(name) || !valid_value(value)) return E_INVALIDARG;
  headers_.append(utf8(name), utf8(value));
  return S_OK;
}

HRESULT HttpResponseHeaders::Contains(LPCWSTR name, BOOL* contains) { return contains_in(headers_, name, contains); }

HRESULT HttpResponseHeaders::GetHeader(LPCWSTR name, LPWSTR* value) { return first_value(headers_, name, value); }

HRESULT HttpResponseHeaders::GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** headers) {
  if (name == nullptr) return E_INVALIDARG;
  return iterator_of(headers_.all(utf8(name)), headers);
}

HRESULT HttpResponseHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** headers) {
  return iterator_of(headers_.entries(), headers);
}

HRESULT read_response_headers(ICoreWebView2HttpResponseHeaders* headers, HeaderList& out) {
  Microsoft::WRL::ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
  if (HRESULT result = headers->GetIterator(&iterator); FAILED(result)) return result;
  for (;;) {
    BOOL has_current = FALSE;
    if (HRESULT result = iterator->get_HasCurrentHeader(&has_current); FAILED(result)) return result;
    if (!has_current) return S_OK;
    LPWSTR name = nullptr;
    LPWSTR value = nullptr;
    const HRESULT result = iterator->GetCurrentHeader(&name, &value);
    if (SUCCEEDED(result)) out.append(utf8(name), utf8(value));
    CoTaskMemFree(name);
    CoTaskMemFree(value);
    if (FAILED(result)) return result;
    BOOL has_next = FALSE;
    if (HRESULT moved = iterator->MoveNext(&has_next); FAILED(moved)) return moved;
  }
}

}  // namespace corvanel::engine_runtime
