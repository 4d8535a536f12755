// The browser's processes as the system lists them (/proc): which processes
// descend from it, and which of those are renderers. The relay kills nothing
// that is not the browser or one of its descendants.
#pragma once

#include <sys/types.h>

#include <vector>

namespace corvanel::engine_relay {

// Whether process is browser itself or one of its descendants (a zygote, a
// renderer, a utility process), as the system sees them now.
bool is_browser_or_descendant(pid_t browser, pid_t process);

// The browser's descendants that run as renderers (--type=renderer).
std::vector<pid_t> renderer_processes(pid_t browser);

}  // namespace corvanel::engine_relay
