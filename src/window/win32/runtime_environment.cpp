/*
 * Asks the runtime for an environment and lets the answer be collected later.
 * EnvironmentRequest::make builds a key from the options, starts the asynchronous call with it and
 * returns at once; await then waits on the completion that the handler fills. runtime_environment
 * reuses an earlier request when its key equals the one the options give now, and otherwise makes
 * a new request and waits for that.
 */
#include "window/win32/runtime_environment.h"

#include <utility>

#include "system/environment.h"
#include "system/ui_language.h"
#include "system/wide_text.h"
#include "window/browser_arguments.h"
#include "window/win32/environment_options.h"
#include "window/win32/runtime_completion.h"
#include "window/win32/webview2_loader.h"

namespace corvanel::window::win32 {

// What an environment is made with. Two web views whose options agree on it
// may share one.
struct EnvironmentKey {
  std::wstring user_data_folder;
  // Anything else an environment comes to be made with must join this key, or a request made with
  // a different value would be taken as a match.
  EnvironmentSettings settings;

  bool operator==(const EnvironmentKey&) const = default;
};

class EnvironmentRequest {
 public:
  static Result<std::shared_ptr<EnvironmentRequest>> make(const WebViewOptions& options) {
    auto entry = load_environment_entry_point();
    if (!entry) return std::move(entry).error();
    auto key = key_of(options);
    if (!key) return std::move(key).error();
    auto request = std::shared_ptr<EnvironmentRequest>(new EnvironmentRequest(std::move(*key)));
    request->handler_ = completion_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, request->completion_);
    auto environment_options = make_environment_options(request->key_.settings);
    // A call that fails at once still gives a request: started_ keeps the code and await turns it
    // into the error. Only a missing entry point or a key that cannot be built makes this function
    // fail.
    request->started_ = (*entry)(nullptr, request->key_.user_data_folder.c_str(), environment_options.Get(),
                                 request->handler_.Get());
    return request;
  }

  static Result<EnvironmentKey> key_of(const WebViewOptions& options) {
    auto arguments = build_browser_arguments(options);
    if (!arguments) return std::move(arguments).error();
    EnvironmentKey key;
    key.user_data_folder = system::to_wide(options.user_data_folder);
    key.settings.browser_arguments = system::to_wide(*arguments);
    key.settings.language = system::to_wide(system::ui_language(system::process_environment()));
    key.settings.browser_extensions = options.browser_extensions;
    return key;
  }

  const EnvironmentKey& key() const { return key_; }
  Result<ComPtr<ICoreWebView2Environment>> await() const { return win32::await(completion_, started_); }

 private:
  explicit EnvironmentRequest(EnvironmentKey key) : key_(std::move(key)) {}

  EnvironmentKey key_;
  std::shared_ptr<Completion<ICoreWebView2Environment>> completion_ =
      std::make_shared<Completion<ICoreWebView2Environment>>();
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler_;
  HRESULT started_ = E_FAIL;
};

std::shared_ptr<EnvironmentRequest> request_runtime_environment(const WebViewOptions& options) {
  auto request = EnvironmentRequest::make(options);
  // The error is dropped here; runtime_environment, given null, tries again and returns it.
  return request ? std::move(*request) : nullptr;
}

Result<ComPtr<ICoreWebView2Environment>> runtime_environment(const WebViewOptions& options,
                                                             std::shared_ptr<EnvironmentRequest> requested) {
  if (requested) {
    // The key is worked out afresh, so a change in the options or the interface language since the
    // request was made leads to a new one. If the key cannot be built, make below meets the same
    // trouble and reports it.
    if (auto key = EnvironmentRequest::key_of(options); key && *key == requested->key()) return requested->await();
  }
  auto request = EnvironmentRequest::make(options);
  if (!request) return std::move(request).error();
  return (*request)->await();
}

}  // namespace corvanel::window::win32
