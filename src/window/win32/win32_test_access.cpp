/*
 * Each function goes from a web view's label to its window, then to the runtime's ICoreWebView2,
 * and treats a null at either step as a web view that is gone. The count of held requests instead
 * walks over every window. Nothing is kept between calls, except that a DevTools call shares its
 * callback between the completion handler and the error path, and whichever takes it first leaves
 * it empty.
 */
#include "window/win32/win32_test_access.h"

#include <memory>

#include "system/wide_text.h"
#include "window/win32/com_handler.h"
#include "window/win32/runtime_completion.h"
#include "window/win32/win32_window.h"

namespace corvanel::window::win32 {

std::size_t Win32TestAccess::held_request_count(const Win32Platform& platform) {
  std::size_t count = 0;
  for (const auto& [label, window] : platform.windows_) {
    // A window may have no web view; it then adds nothing to the count.
    if (window->webview) count += runtime_held_request_count(*window->webview);
  }
  return count;
}

unsigned long Win32TestAccess::browser_process_id(Win32Platform& platform, const std::string& webview_label) {
  Win32Platform::Window* window = platform.find_by_webview(webview_label);
  ICoreWebView2* webview = window == nullptr ? nullptr : runtime_core_webview(*window->webview);
  UINT32 process_id = 0;
  if (webview == nullptr || FAILED(webview->get_BrowserProcessId(&process_id))) return 0;
  return process_id;
}

void Win32TestAccess::call_devtools_method(Win32Platform& platform, const std::string& webview_label,
                                           const std::string& method, const std::string& params,
                                           std::function<void(Result<std::string>)> done) {
  Win32Platform::Window* window = platform.find_by_webview(webview_label);
  ICoreWebView2* webview = window == nullptr ? nullptr : runtime_core_webview(*window->webview);
  if (webview == nullptr) return done(make_error("the web view " + webview_label + " is gone"));
  // The runtime may complete at once, inside the call, or later; either
  // way once, and then done runs once.
  auto waiting = std::make_shared<std::function<void(Result<std::string>)>>(std::move(done));
  auto handler = make_handler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>(
      IID_ICoreWebView2CallDevToolsProtocolMethodCompletedHandler, [waiting, method](HRESULT result, LPCWSTR json) {
        if (!*waiting) return S_OK;
        // The callback is taken out and cleared before it runs. A moved-from std::function has
        // unspecified contents, so only the explicit null makes the tests of *waiting reliable.
        auto finish = std::move(*waiting);
        *waiting = nullptr;
        const std::string text = json == nullptr ? std::string() : system::to_utf8(json);
        if (FAILED(result)) {
          finish(make_error(method + " failed: " + webview_error(result).message + (text.empty() ? "" : ": " + text)));
        } else {
          finish(text);
        }
        return S_OK;
      });
  const HRESULT started = webview->CallDevToolsProtocolMethod(system::to_wide(method).c_str(),
                                                              system::to_wide(params).c_str(), handler.Get());
  // A call that fails to start may still have run the handler; *waiting is then empty and done is
  // not called a second time.
  if (FAILED(started) && *waiting) {
    auto finish = std::move(*waiting);
    *waiting = nullptr;
    finish(make_error(method + " was refused: " + webview_error(started).message));
  }
}

}  // namespace corvanel::window::win32
