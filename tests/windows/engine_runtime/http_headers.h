// The HTTP headers of WebResourceRequested: the request's (as the engine
// made them, changeable until the request goes on), the response's (built
// by the host) and the iterator over either. Names compare without regard
// to case; order and repeated names are kept. The texts are kept in UTF-8,
// the protocol's form, and turned into the SDK's UTF-16 at its methods.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WebView2.h"
#include "com_object.h"

namespace corvanel::engine_runtime {

struct Header {
  std::string name;
  std::string value;
};

class HeaderList {
 public:
  void append(std::string_view name, std::string_view value);
  // Every header of that name becomes one, in the first one's place (at the
  // end when there was none).
  void set(std::string_view name, std::string_view value);
  // False when there was none of that name.
  bool remove(std::string_view name);
  const Header* first(std::string_view name) const;
  std::vector<Header> all(std::string_view name) const;
  const std::vector<Header>& entries() const { return entries_; }

 private:
  std::vector<Header> entries_;
};

// A snapshot: changes to the collection after the iterator was made do not
// move under it.
class HttpHeadersIterator final : public ComObject<ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  explicit HttpHeadersIterator(std::vector<Header> headers);

  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has_current) override;
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override;

 private:
  std::vector<Header> headers_;
  std::size_t at_ = 0;
};

class HttpRequestHeaders final : public ComObject<ICoreWebView2HttpRequestHeaders> {
 public:
  explicit HttpRequestHeaders(HeaderList headers);

  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** headers) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override;
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** headers) override;

  const HeaderList& list() const { return headers_; }
  // Whether SetHeader or RemoveHeader changed anything the engine must hear.
  bool changed() const { return changed_; }

 private:
  HeaderList headers_;
  bool changed_ = false;
};

class HttpResponseHeaders final : public ComObject<ICoreWebView2HttpResponseHeaders> {
 public:
  explicit HttpResponseHeaders(HeaderList headers);

  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override;
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** headers) override;
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** headers) override;

 private:
  HeaderList headers_;
};

// The headers of any response object, ours or the host's own, through its
// iterator.
HRESULT read_response_headers(ICoreWebView2HttpResponseHeaders* headers, HeaderList& out);

}  // namespace corvanel::engine_runtime
