// The engine's processes as the system lists them (/proc), for tests that
// end them from outside as a crash, the system or a user would.
#pragma once

#include <sys/types.h>

#include <vector>

namespace corvanel::e2e {

// Processes of the engine's group that still run (zombies, which only wait
// for whoever reaps them, are not counted), after waiting up to two seconds
// for them to go.
int engine_processes_left(long group);

// The engine's renderer processes: its descendants started as renderers.
std::vector<pid_t> renderer_processes(pid_t engine);

}  // namespace corvanel::e2e
