#include "window/ipc_script.h"

#include <gtest/gtest.h>

namespace corvanel::window {
namespace {

// The text is fixed to the byte; an editor's final line break in the .js file
// would change it.
TEST(IpcScript, IsTheFixedTextToTheByte) {
  EXPECT_EQ(ipc_script,
            "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: s=> "
            "window.chrome.webview.postMessage(s) }) });");
  EXPECT_EQ(ipc_script.size(), 122u);
}

}  // namespace
}  // namespace corvanel::window
