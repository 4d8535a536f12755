// The browser arguments a web view's engine is started with.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "window/webview_options.h"

namespace corvanel::window {

inline constexpr std::string_view invalid_proxy_url_error = "Invalid proxy url";

// additionalBrowserArgs when given, used unchanged; otherwise the default
// flags, the autoplay flag when autoplay is on and the proxy flag when a proxy
// is configured. A proxy that is neither http nor socks5 is refused.
Result<std::string> build_browser_arguments(const WebViewOptions& options);

}  // namespace corvanel::window
