#include "window/ipc_script.h"

#include <gtest/gtest.h>

namespace corvanel::window {
namespace {

// The text is fixed to the byte; an editor's final line break in the .js file
// would change it.
TEST(IpcScript, IsTheFixedTextToTheByte) {
  EXPECT_EQ(ipc_script,
            "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: (w => { const p = w && "
            "w.postMessage.bind(w); return s => p(s); })(window.chrome && window.chrome.webview) }) });");
  EXPECT_EQ(ipc_script.size(), 188u);
}

}  // namespace
}  // namespace corvanel::window
