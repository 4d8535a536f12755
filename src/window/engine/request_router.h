// Requests that the engine pauses on the browser session (custom schemes,
// test origins, documents) become HTTP requests for handlers; answers, at
// once or later from any thread, are applied on the loop thread. The engine
// never says when a page has left a paused request behind, so held requests
// are forgotten when their frame navigates or goes away.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/http.h"
#include "window/engine/devtools_connection.h"
#include "window/engine/loop_handle.h"
#include "window/webview_options.h"

namespace corvanel::window::engine {

// What the router needs to know of the web view that a request belongs to.
struct WebViewRoute {
  std::string label;
  std::string main_frame_id;
  const WebViewOptions* options = nullptr;
};

class RequestRouter {
 public:
  RequestRouter(DevToolsConnection& connection, std::shared_ptr<LoopHandle> loop,
                const std::map<std::string, SchemeHandler>& intercepted_origins);

  // The Fetch.enable parameters for these web views: their custom schemes,
  // documents (for the navigation hook) and the test origins. Their scheme
  // names are remembered as ours for good.
  std::string fetch_patterns(const std::vector<const WebViewOptions*>& webviews);

  // Fetch.requestPaused. route is the web view of the request's frame, or
  // null when none is known.
  void on_request_paused(Element params, const WebViewRoute* route);

  // The frame's document is gone (navigated, detached, destroyed).
  void forget_frame(std::string_view frame_id);

  std::size_t held_count() const { return held_.size(); }

  // Converts the paused request's data; the error is the reason it cannot be.
  static Result<http::Request> convert(Element request);

 private:
  struct Held {
    std::string frame_id;
  };
  void hold_and_dispatch(std::string request_id, std::string frame_id, http::Request request,
                         const SchemeHandler& handler);
  void answer(const std::string& request_id, http::Response response);
  void fulfill(const std::string& request_id, const http::Response& response);
  void fail(const std::string& request_id, std::string_view reason);
  void proceed(const std::string& request_id);

  DevToolsConnection& connection_;
  std::shared_ptr<LoopHandle> loop_;
  const std::map<std::string, SchemeHandler>& intercepted_origins_;
  std::unordered_map<std::string, Held> held_;
  // The custom schemes of every web view so far: their hosts are refused in
  // a web view that does not serve them.
  std::vector<std::string> known_scheme_names_;
  // Responders outlive the router (a handler may answer after the engine
  // has gone, or after the loop has ended); they reach it only through this,
  // on the loop thread, where the router is also destroyed.
  std::shared_ptr<RequestRouter*> self_ = std::make_shared<RequestRouter*>(this);
};

}  // namespace corvanel::window::engine
