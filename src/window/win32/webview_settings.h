// The web view's look and settings, applied through whichever versions of the
// runtime's interfaces it offers: a newer interface that is missing is
// skipped, never an error; a call the runtime refuses is, and its result
// comes back.
#pragma once

#include <windows.h>

#include "WebView2.h"
#include "window/webview_options.h"

namespace corvanel::window::win32 {

// The page's preferred colour scheme, through the profile.
HRESULT apply_color_scheme(ICoreWebView2* webview, Theme theme);

// The colour shown before and behind page content.
HRESULT apply_background(ICoreWebView2Controller* controller, const WebViewOptions& options);

// The settings, in a fixed order; the error is the first refused one's.
HRESULT apply_settings(ICoreWebView2* webview, const WebViewOptions& options);

// The host, not the web view, takes files dropped onto the window.
HRESULT disallow_external_drop(ICoreWebView2Controller* controller);

}  // namespace corvanel::window::win32
