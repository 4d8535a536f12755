// What the tests may ask of the thread they run on, on either system.
#pragma once

#include <cstddef>
#include <string>

namespace corvanel::test_support {

// The name the thread was given (Linux keeps its first 15 bytes).
std::string current_thread_name();
// The stack size the thread was made with.
std::size_t current_thread_stack_size();

}  // namespace corvanel::test_support
