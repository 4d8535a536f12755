// The runtime hands back what it makes (an environment, a controller) through
// a completion handler, later, from the loop. These wait for it while window
// messages keep flowing, and turn the runtime's failures into our errors.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "common/result.h"
#include "system/error_text.h"
#include "window/win32/com_handler.h"
#include "window/win32/message_wait.h"

namespace corvanel::window::win32 {

inline constexpr const char* webview_error_prefix = "WebView2 error: ";
inline constexpr const char* quit_while_waiting = "the event loop ended while the web view was being created";

inline Error webview_error(HRESULT result) {
  return make_error(webview_error_prefix + system::hresult_error_text(static_cast<std::int32_t>(result)));
}

// What a completion handler hands back. Shared with the handler, which may
// run after a wait that gave up.
template <typename T>
struct Completion {
  bool done = false;
  HRESULT result = E_FAIL;
  ComPtr<T> value;
};

// A handler that fills the completion with what the runtime hands over.
template <typename Handler, typename T>
ComPtr<Handler> completion_handler(REFIID iid, const std::shared_ptr<Completion<T>>& completion) {
  return make_handler<Handler>(iid, [completion](HRESULT result, T* value) {
    completion->done = true;
    completion->result = result;
    completion->value = value;
    return S_OK;
  });
}

template <typename T>
Result<void> wait_for(const std::shared_ptr<Completion<T>>& completion, HRESULT started) {
  if (FAILED(started)) return webview_error(started);
  if (!wait_dispatching_messages([&] { return completion->done; })) return make_error(quit_while_waiting);
  if (FAILED(completion->result)) return webview_error(completion->result);
  return {};
}

template <typename T>
Result<ComPtr<T>> await(const std::shared_ptr<Completion<T>>& completion, HRESULT started) {
  if (auto waited = wait_for(completion, started); !waited) return std::move(waited).error();
  if (!completion->value) return webview_error(E_POINTER);
  return completion->value;
}

}  // namespace corvanel::window::win32
