// What a web view gets of the local content: its first address (an
// application path loads from the local origin), the `bridge` scheme that
// serves the embedded files, answering with the window's own origin, and the
// local offline page shown when its main document cannot be reached.
#pragma once

#include "common/result.h"
#include "config/app_config.h"
#include "config/window_config.h"
#include "content/embedded_assets.h"
#include "window/webview_options.h"

namespace corvanel::content {

// Sets options.url from the window's address, registers the `bridge` scheme
// in options.custom_schemes and sets options.load_failure_hook. Fails only
// for an application path that would leave the local origin ("//host/x"
// joins to another host).
Result<void> install_local_content(window::WebViewOptions& options, const WindowUrl& url,
                                   const EmbeddedAssets& assets, const SecurityConfig& security);

}  // namespace corvanel::content
