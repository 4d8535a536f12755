// The answer to a custom-scheme request that the web-view layer could not
// turn into an HTTP request for the scheme's handler.
#pragma once

#include <string_view>

#include "common/http.h"
#include "window/webview_options.h"

namespace corvanel::window {

// 400 with the reason as plain text and the headers of the scheme the URL
// belongs to (none when it belongs to none of the web view's, or there is no
// web view), so that the page can read why: without the scheme's CORS headers
// it would see only a failed fetch.
http::Response bad_request_answer(const WebViewOptions* options, std::string_view url, std::string_view reason);

}  // namespace corvanel::window
