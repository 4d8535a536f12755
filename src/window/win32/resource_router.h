// Custom-scheme requests of one runtime web view: each request is held by a
// deferral while its scheme's handler works; the answer, given at once or
// later from any thread, is applied on the loop thread. Requests of a
// document that has been replaced are forgotten unanswered, since nothing is
// left to read their answers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "WebView2.h"
#include "common/http.h"
#include "window/webview_options.h"
#include "window/win32/com_handler.h"

namespace corvanel::window::win32 {

class ResourceRouter {
 public:
  using Post = std::function<void(std::function<void()>)>;

  // options outlives the router. post runs a task on the loop thread.
  // intercepted_origins, when not null, is the tests' hook
  // (Win32TestHooks): origins routed to these handlers as well, URL
  // unchanged; it too outlives the router.
  ResourceRouter(ComPtr<ICoreWebView2Environment> environment, const WebViewOptions& options, Post post,
                 const std::map<std::string, SchemeHandler>* intercepted_origins = nullptr);
  ResourceRouter(const ResourceRouter&) = delete;
  ResourceRouter& operator=(const ResourceRouter&) = delete;

  // The filters, one per custom scheme (and intercepted origin), for every
  // resource context and every kind of request source where the runtime can
  // say so. The error is the runtime's.
  HRESULT add_filters(ICoreWebView2* webview);

  // WebResourceRequested.
  void on_request(ICoreWebView2WebResourceRequestedEventArgs* args);

  // The document was replaced.
  void forget_held();

  std::size_t held_count() const { return held_.size(); }

 private:
  struct Held {
    ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
    ComPtr<ICoreWebView2Deferral> deferral;
  };
  void answer(std::uint64_t id, const http::Response& response);
  // The tests' handler of the URL's intercepted origin; null when none is.
  const SchemeHandler* intercepted_handler(std::string_view url) const;

  ComPtr<ICoreWebView2Environment> environment_;
  const WebViewOptions& options_;
  Post post_;
  const std::map<std::string, SchemeHandler>* intercepted_origins_;
  DWORD loop_thread_ = GetCurrentThreadId();
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Held> held_;
  // Responders may outlive the router; they reach it only through this, on
  // the loop thread, where the router is also destroyed.
  std::shared_ptr<ResourceRouter*> self_ = std::make_shared<ResourceRouter*>(this);
};

}  // namespace corvanel::window::win32
