/*
 * Translates between the runtime's COM request and response objects and the program's plain HTTP
 * types. On the way in, method, URI, headers and body are copied out in that order, and the first
 * failed step ends the conversion with an error. On the way out, status, header text and an
 * optional body stream are combined into a response made by the environment. Nothing is kept
 * between calls.
 */
#include "window/win32/resource_request.h"

#include <shlwapi.h>

#include "system/error_text.h"
#include "system/wide_text.h"
#include "window/win32/com_ptr.h"

namespace corvanel::window::win32 {
namespace {

Error runtime_error(const char* what, HRESULT result) {
  return make_error(std::string(what) + ": " + system::hresult_error_text(static_cast<std::int32_t>(result)));
}

// A string the runtime hands out, freed as it asks.
class TaskText {
 public:
  TaskText() = default;
  // Two copies would free the same pointer twice.
  TaskText(const TaskText&) = delete;
  TaskText& operator=(const TaskText&) = delete;
  // CoTaskMemFree ignores null, so a getter that failed without setting the pointer needs no
  // special case.
  ~TaskText() { CoTaskMemFree(text_); }
  // Good for one getter call per object: a second would overwrite the pointer and leak the first
  // string.
  LPWSTR* out() { return &text_; }
  std::string utf8() const { return text_ == nullptr ? std::string() : system::to_utf8(text_); }

 private:
  LPWSTR text_ = nullptr;
};

Result<void> read_headers(ICoreWebView2WebResourceRequest* request, http::HeaderMap& headers) {
  ComPtr<ICoreWebView2HttpRequestHeaders> collection;
  if (HRESULT result = request->get_Headers(&collection); FAILED(result)) {
    return runtime_error("the request's headers could not be read", result);
  }
  ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
  if (HRESULT result = collection->GetIterator(&iterator); FAILED(result)) {
    return runtime_error("the request's headers could not be read", result);
  }
  BOOL has_current = FALSE;
  while (SUCCEEDED(iterator->get_HasCurrentHeader(&has_current)) && has_current) {
    // Declared inside the loop, so each pass starts with null pointers and frees its strings
    // before the next header.
    TaskText name, value;
    if (HRESULT result = iterator->GetCurrentHeader(name.out(), value.out()); FAILED(result)) {
      return runtime_error("a request header could not be read", result);
    }
    headers.append(name.utf8(), value.utf8());
    BOOL has_next = FALSE;
    if (FAILED(iterator->MoveNext(&has_next)) || !has_next) break;
  }
  return {};
}

Result<void> read_body(ICoreWebView2WebResourceRequest* request, http::Bytes& body) {
  ComPtr<IStream> content;
  if (HRESULT result = request->get_Content(&content); FAILED(result)) {
    return runtime_error("the request's body could not be read", result);
  }
  // A request without a body has no stream; that is success, and the body stays empty.
  if (!content) return {};
  STATSTG status{};
  // The size only saves reallocations: when it is unavailable, or 4 GiB and more, the loop below
  // still reads to the end. STATFLAG_NONAME keeps Stat from allocating a name that would have to
  // be freed.
  if (SUCCEEDED(content->Stat(&status, STATFLAG_NONAME)) && status.cbSize.QuadPart < (1ULL << 32)) {
    body.reserve(static_cast<std::size_t>(status.cbSize.QuadPart));
  }
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    ULONG read = 0;
    const HRESULT result = content->Read(chunk, sizeof chunk, &read);
    if (FAILED(result)) return runtime_error("the request's body could not be read", result);
    // Appended before the end is checked, since a last short read may return S_FALSE together with
    // bytes. With full reads, 150,000 bytes arrive as 65,536, 65,536 and 18,928.
    body.insert(body.end(), chunk, chunk + read);
    // S_FALSE counts as success, so the check above lets it through; a zero count ends streams
    // that report S_OK at their end.
    if (result == S_FALSE || read == 0) return {};
  }
}

Result<ComPtr<ICoreWebView2WebResourceResponse>> create_response(ICoreWebView2Environment* environment,
                                                                 IStream* content, int status,
                                                                 const std::wstring& reason,
                                                                 const std::wstring& headers) {
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const HRESULT result =
      environment->CreateWebResourceResponse(content, status, reason.c_str(), headers.c_str(), &response);
  if (FAILED(result)) return runtime_error("the response could not be made", result);
  return response;
}

}  // namespace

// Reads the URI alone, so that a request whose conversion failed can still be named in its answer.
std::string read_request_uri(ICoreWebView2WebResourceRequest* request) {
  TaskText uri;
  if (FAILED(request->get_Uri(uri.out()))) return {};
  return uri.utf8();
}

Result<http::Request> read_resource_request(ICoreWebView2WebResourceRequest* request) {
  http::Request converted;
  TaskText method, uri;
  if (HRESULT result = request->get_Method(method.out()); FAILED(result)) {
    return runtime_error("the request's method could not be read", result);
  }
  if (HRESULT result = request->get_Uri(uri.out()); FAILED(result)) {
    return runtime_error("the request's URI could not be read", result);
  }
  converted.method = method.utf8();
  converted.uri = uri.utf8();
  // The getter may succeed and still give null or empty text; such a request is turned down before
  // its headers and body are read.
  if (converted.method.empty()) return make_error("request without a method");
  // Both helpers fill the local request in place, and it is returned only when both succeed, so a
  // caller never gets a half-read one.
  if (auto headers = read_headers(request, converted.headers); !headers) return std::move(headers).error();
  if (auto body = read_body(request, converted.body); !body) return std::move(body).error();
  return converted;
}

// Joined as UTF-8 and widened once at the end. Two entries give "Accept: text/html\nX-Id: 7\n":
// the last line ends in a newline too.
std::wstring header_lines(const http::HeaderMap& headers) {
  std::string lines;
  for (const auto& [name, value] : headers.entries()) {
    lines += name;
    lines += ": ";
    lines += value;
    lines += '\n';
  }
  return system::to_wide(lines);
}

Result<ComPtr<ICoreWebView2WebResourceResponse>> make_resource_response(ICoreWebView2Environment* environment,
                                                                        const http::Response& response) {
  ComPtr<IStream> content;
  if (!response.body.empty()) {
    // The stream holds its own copy of the bytes.
    content = adopt(SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size())));
    // SHCreateMemStream signals failure by null alone, so there is no HRESULT to put into words.
    if (!content) return make_error("the response body could not be handed over");
  }
  // The widened strings are temporaries that live until this call returns, long enough for the
  // pointers taken from them.
  return create_response(environment, content.Get(), response.status,
                         system::to_wide(http::reason_phrase(response.status)), header_lines(response.headers));
}

}  // namespace corvanel::window::win32
