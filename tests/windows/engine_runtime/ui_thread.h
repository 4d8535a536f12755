// The runtime's UI threads: each thread that creates an environment, and
// pumps window messages, is the UI thread of that environment and of
// everything made from it. The SDK's objects are single-threaded, but a
// process may make environments on several threads (each in its own
// apartment); what an environment raises runs on its own thread, later,
// from a message: completions of asynchronous methods are never invoked
// inside the call that started them.
#pragma once

#include <functional>

namespace corvanel::engine_runtime {

// Makes the calling thread a UI thread (once; later calls from it do
// nothing). false when its message window cannot be made.
bool adopt_ui_thread();
bool on_ui_thread();
// Runs task on the calling UI thread, from its message loop. Everything the
// runtime raises is posted from the thread it belongs to (the engine link
// delivers on the thread that opened it); a thread that is no UI thread
// has no loop to run the task and drops it.
void post_to_ui(std::function<void()> task);

}  // namespace corvanel::engine_runtime
