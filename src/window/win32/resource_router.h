// Custom-scheme requests of one runtime web view. The runtime sends a request
// that its handler leaves without a response on to the network, where
// *.localhost is this machine and any process could answer as us; so every
// request for one of our hosts leaves the handler either answered or held by
// a deferral, and every deferral taken is completed exactly once, with a
// response set (save when the browser process has gone with the requests,
// and nothing is left to send them on). The scheme handler's answer, given at once or later from any
// thread, is applied on the loop thread. A replaced document's requests are
// answered with a failure, since nothing is left to read their answers; the
// requests of service and shared workers outlive documents and stay held.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "WebView2.h"
#include "common/http.h"
#include "window/webview_options.h"
#include "window/win32/com_handler.h"

namespace corvanel::window::win32 {

class ResourceRouter {
 public:
  using Post = std::function<void(std::function<void()>)>;

  // options outlives the router. post runs a task on the loop thread.
  // known_scheme_names are the schemes of every web view of the program
  // (WebViewSite): the hosts of those that options does not serve are
  // refused. intercepted_origins, when not null, is the tests' hook
  // (Win32TestHooks): origins routed to these handlers as well, URL
  // unchanged; it too outlives the router.
  ResourceRouter(ComPtr<ICoreWebView2Environment> environment, const WebViewOptions& options, Post post,
                 std::vector<std::string> known_scheme_names,
                 const std::map<std::string, SchemeHandler>* intercepted_origins = nullptr);
  // Completes what is still held, with a failure answer: the web view is
  // closing.
  ~ResourceRouter();
  ResourceRouter(const ResourceRouter&) = delete;
  ResourceRouter& operator=(const ResourceRouter&) = delete;

  // The filters, one per custom scheme (and intercepted origin), for every
  // resource context and every kind of request source where the runtime can
  // say so. The error is the runtime's.
  HRESULT add_filters(ICoreWebView2* webview);

  // WebResourceRequested.
  void on_request(ICoreWebView2WebResourceRequestedEventArgs* args);

  // The top document was replaced: the requests of the old one, its frames
  // and its dedicated workers are answered with a failure and let go.
  void document_replaced();

  // The browser process went, and every request with it: the web view is
  // closed, so nothing can go on to the network any more, and nobody reads
  // an answer. Every deferral still held is completed, once, without a
  // response, and nothing is made in the dead environment.
  void browser_gone();

  std::size_t held_count() const { return held_.size(); }

 private:
  struct Held {
    ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
    ComPtr<ICoreWebView2Deferral> deferral;
    // Made by a document (or its frames or dedicated workers), not by a
    // service or shared worker.
    bool of_document = true;
  };
  void answer(std::uint64_t id, const http::Response& response);
  // Sets the response, or when that cannot be made, a bare failure; false
  // when not even that could be set.
  bool respond_now(ICoreWebView2WebResourceRequestedEventArgs* args, const http::Response& response);
  // Sets the response and completes the deferral.
  void complete(Held held, const http::Response& response);
  // The tests' handler of the URL's intercepted origin; null when none is.
  const SchemeHandler* intercepted_handler(std::string_view url) const;

  ComPtr<ICoreWebView2Environment> environment_;
  const WebViewOptions& options_;
  Post post_;
  // The web view's own scheme names and every other known one.
  std::vector<std::string> known_scheme_names_;
  const std::map<std::string, SchemeHandler>* intercepted_origins_;
  DWORD loop_thread_ = GetCurrentThreadId();
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Held> held_;
  // Held requests no response could be set on at all: completing them would
  // send them on, so they stay held until the web view goes.
  std::vector<Held> unanswerable_;
  // Responders may outlive the router; they reach it only through this, on
  // the loop thread, where the router is also destroyed.
  std::shared_ptr<ResourceRouter*> self_ = std::make_shared<ResourceRouter*>(this);
};

}  // namespace corvanel::window::win32
