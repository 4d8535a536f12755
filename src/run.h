// The program's start-up sequence.
#pragma once

namespace corvanel {

// Assembles the host from the built-in context and runs it. Returns the
// process exit status: 0 after a normal end, 101 after a start-up failure.
int run();

}  // namespace corvanel
