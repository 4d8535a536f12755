// The filters of WebResourceRequested as the SDK defines them: a URI
// wildcard ('*' any run of characters, '?' one character, a backslash before
// either of them for the character itself), a resource context (or all of
// them) and a mask of request source kinds. The wildcard is matched against
// the whole URI as the engine requests it: normalized, without fragment,
// with its host in punycode.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "WebView2.h"
#include "resource_requests.h"

namespace corvanel::engine_runtime {

class UriWildcard {
 public:
  explicit UriWildcard(std::string_view pattern);
  bool matches(std::string_view uri) const;
  const std::string& text() const { return text_; }

 private:
  struct Token {
    enum Kind { literal, any_one, any_run } kind;
    char byte;
  };
  std::string text_;
  std::vector<Token> tokens_;
};

// The context the SDK gives a request of the engine's resource type (the
// protocol's Network.ResourceType).
COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of_resource_type(std::string_view resource_type);
COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind_of(RequestSource source);

class RequestFilters {
 public:
  // E_INVALIDARG for a context the SDK does not define or an empty mask.
  HRESULT add(std::string_view uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
              COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds);
  // One addition's worth, for the kinds named; E_INVALIDARG when no filter
  // of that URI and context has any of them.
  HRESULT remove(std::string_view uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                 COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds);
  bool matches(std::string_view uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, RequestSource source) const;

 private:
  struct Filter {
    UriWildcard uri;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    UINT32 kinds;
  };
  std::vector<Filter> filters_;
};

}  // namespace corvanel::engine_runtime
