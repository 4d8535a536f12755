// The runtime's resource requests as the HTTP requests that scheme handlers
// take, and handlers' HTTP responses as the runtime's responses.
#pragma once

#include <windows.h>

#include <string>

#include "WebView2.h"
#include "common/http.h"
#include "common/result.h"
#include "window/win32/com_handler.h"

namespace corvanel::window::win32 {

// Method, URI as the page asked for it, every header line and the exact body.
// The error says what could not be read.
Result<http::Request> read_resource_request(ICoreWebView2WebResourceRequest* request);

// "Name: value\n" for each header, in order.
std::wstring header_lines(const http::HeaderMap& headers);

// The response with the status's standard reason phrase; an empty body gives
// no content stream at all.
Result<ComPtr<ICoreWebView2WebResourceResponse>> make_resource_response(ICoreWebView2Environment* environment,
                                                                        const http::Response& response);

// The request's URI, "" when it cannot be read.
std::string read_request_uri(ICoreWebView2WebResourceRequest* request);

}  // namespace corvanel::window::win32
