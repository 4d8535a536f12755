// The script added to every document ahead of the initialization scripts: a
// frozen window.ipc whose postMessage sends a string over the web view's
// message channel, taken when the script runs, before any script of the
// page: a page that replaces the channel afterwards never sees what the
// bridge sends on it. The bridge scripts build on it. Its text is fixed to
// the byte, so window/scripts/ipc_script.js ends without a line break.
#pragma once

#include <string_view>

namespace corvanel::window {

extern const std::string_view ipc_script;  // window/scripts/ipc_script.js

}  // namespace corvanel::window
