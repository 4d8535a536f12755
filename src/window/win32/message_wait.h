// The runtime completes its creation steps asynchronously, through window
// messages of the loop thread. Waiting for one keeps dispatching them, so the
// runtime's own messages arrive and other windows stay responsive.
#pragma once

#include <functional>

namespace corvanel::window::win32 {

// Dispatches the thread's messages until done() holds. False when the loop
// was told to end meanwhile: the quit message is posted again for the outer
// loop, and the caller gives up.
bool wait_dispatching_messages(const std::function<bool()>& done);

}  // namespace corvanel::window::win32
