// Runs a host-written script in one web view's current document. Callable
// from any thread; the script is handed to the web view's thread. A web view
// that is gone makes the run fail quietly.
#pragma once

#include <functional>
#include <string>

namespace corvanel::bridge {

using ScriptRunner = std::function<void(std::string script)>;

}  // namespace corvanel::bridge
