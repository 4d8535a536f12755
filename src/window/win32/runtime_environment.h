// The runtime's environment, which starts the runtime's browser process: the
// slowest step before a first page. It can be asked for as soon as a web
// view's options are known, before its window is made, and awaited when the
// web view is made.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "WebView2.h"
#include "common/result.h"
#include "window/webview_options.h"
#include "window/win32/com_handler.h"

namespace corvanel::window::win32 {

// An environment asked of the runtime and not yet taken: what it was asked
// with, and the runtime's answer when it comes.
class EnvironmentRequest;

// Asks the runtime for the environment of these options, without waiting;
// nothing when it cannot even be asked (creating the web view then reports
// why).
std::shared_ptr<EnvironmentRequest> request_runtime_environment(const WebViewOptions& options);

// The environment for these options: the one already asked for when it was
// asked with what they ask, else a new one. Waits while window messages
// flow.
Result<ComPtr<ICoreWebView2Environment>> runtime_environment(const WebViewOptions& options,
                                                             std::shared_ptr<EnvironmentRequest> requested);

}  // namespace corvanel::window::win32
