// The script added to every document ahead of the initialization scripts: a
// frozen window.ipc whose postMessage sends a string over the web view's
// message channel. The bridge scripts build on it.
#pragma once

#include <string_view>

namespace corvanel::window {

inline constexpr std::string_view ipc_script =
    "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: s=> "
    "window.chrome.webview.postMessage(s) }) });";

}  // namespace corvanel::window
