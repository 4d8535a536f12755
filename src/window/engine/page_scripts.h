// The engine layer's own document-creation scripts. They run in every page
// and frame before anything else and give the page what the real target's
// web view gives it natively: window.chrome.webview.postMessage, and the
// reports the engine does not send (a top-level window.close(), focus).
#pragma once

#include <string>
#include <string_view>

#include "window/webview_options.h"

namespace corvanel::window::engine {

// The binding the channel sits on. The channel script takes it off the
// global object, so page scripts reach it only through the channel.
inline constexpr std::string_view channel_binding_name = "__bridgeEngineChannel";

// Payloads on the binding: one kind letter, then the text.
inline constexpr char channel_message = 'm';     // a string message
inline constexpr char channel_non_string = 'n';  // a message that was not a string
inline constexpr char channel_close = 'c';       // the top-level document called window.close()
inline constexpr char channel_focus = 'f';
inline constexpr char channel_blur = 'b';

std::string channel_script();

// Keeps the engine's own shortcuts for developer tools and zoom from acting
// when the options switch them off; empty when there is nothing to keep.
std::string input_guard_script(const WebViewOptions& options);

}  // namespace corvanel::window::engine
