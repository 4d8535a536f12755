// The runtime's own document script (scripts/webview.js), embedded at build
// time, and what the web view fills in when it adds it.
#pragma once

#include <string>
#include <string_view>

namespace corvanel::engine_runtime {

namespace scripts {
extern const std::string_view webview;
}

// Payloads of the binding: a kind letter, then the text.
inline constexpr char payload_message = 'm';  // a web message, as JSON
inline constexpr char payload_close = 'c';    // the top document called window.close()
inline constexpr char payload_title = 't';    // the top document's title, as it is now

// The script with its arguments: the binding it sits on and the name of the
// symbol the runtime delivers the host's messages through.
std::string webview_script(std::string_view binding_name, std::string_view delivery_name);

}  // namespace corvanel::engine_runtime
