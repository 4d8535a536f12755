/*
 * Tests done() before each blocking GetMessageW, so a condition that already holds returns at
 * once, and a later change is noticed only after a message.
 */
#include "window/win32/message_wait.h"

#include <windows.h>

namespace corvanel::window::win32 {

bool wait_dispatching_messages(const std::function<bool()>& done) {
  while (!done()) {
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    if (got == -1) return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

}  // namespace corvanel::window::win32
