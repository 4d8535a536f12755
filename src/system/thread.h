// Threads with a name and a stack size of our choosing, which std::thread
// cannot give.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "common/result.h"

namespace corvanel::system {

// Runs work on a new thread with that name and stack size and waits for it.
// Fails, with the system's error text, only when the thread cannot be made.
Result<void> run_on_thread_and_join(const std::string& name, std::size_t stack_size, std::function<void()> work);

}  // namespace corvanel::system
