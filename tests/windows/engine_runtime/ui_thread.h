// The runtime's UI thread: the thread that created the first environment,
// which pumps window messages. Everything the SDK raises runs there, later,
// from a message: completions of asynchronous methods are never invoked
// inside the call that started them.
#pragma once

#include <functional>

namespace corvanel::engine_runtime {

// Makes the calling thread the UI thread (once; later calls from it do
// nothing). false when its message window cannot be made.
bool adopt_ui_thread();
bool on_ui_thread();
// Runs task on the UI thread from its message loop; any thread.
void post_to_ui(std::function<void()> task);

}  // namespace corvanel::engine_runtime
