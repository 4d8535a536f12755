// The host side of the ipc custom scheme: each POST is one command request,
// answered with an HTTP response whose Bridge-Response header says how the
// call ended.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/dispatch.h"
#include "bridge/invoke.h"
#include "common/http.h"
#include "common/result.h"

namespace corvanel::bridge {

// The receiving web view by its label, or nothing when it is gone.
using WebViewLookup = std::function<std::optional<WebViewRef>(const std::string& webview_label)>;

namespace ipc_text {
inline constexpr std::string_view method_not_allowed = "only POST and OPTIONS are allowed";
inline constexpr std::string_view webview_gone = "failed to acquire webview reference";
inline constexpr std::string_view unknown_content_type = "unknown content type";
inline constexpr std::string_view missing_invoke_key = "missing Bridge-Invoke-Key header";
inline constexpr std::string_view invoke_key_not_string = "Bridge invoke key header value must be a string";
inline constexpr std::string_view missing_origin = "missing Origin header";
inline constexpr std::string_view origin_not_string = "Origin header value must be a string";
inline constexpr std::string_view origin_not_url = "Origin header is not a valid URL";
inline constexpr std::string_view missing_callback = "missing Bridge-Callback header";
inline constexpr std::string_view callback_not_string = "Bridge callback header value must be a string";
inline constexpr std::string_view callback_not_numeric = "Bridge callback header value must be a numeric string";
inline constexpr std::string_view missing_error = "missing Bridge-Error header";
inline constexpr std::string_view error_not_string = "Bridge error header value must be a string";
inline constexpr std::string_view error_not_numeric = "Bridge error header value must be a numeric string";
}  // namespace ipc_text

// The headers every answer of the scheme carries, so that any page can read it.
const http::HeaderMap& ipc_cors_headers();

// Builds the request from a POST, checking in a fixed order and stopping at
// the first failure, whose text is the 500 answer's body.
Result<InvokeRequest> parse_ipc_request(http::Request request);

// The 200 answer for a handler's result, CORS headers included.
http::Response ipc_response(InvokeResponse response);

// A responder that answers the HTTP request.
InvokeResponder make_ipc_responder(http::Responder respond);

// Serves one request of the scheme for the web view of that label. The
// answer may come later and from another thread.
void handle_ipc_request(const Dispatcher& dispatcher, const WebViewLookup& lookup, const std::string& webview_label,
                        http::Request request, http::Responder respond);

}  // namespace corvanel::bridge
