// A document request that a test holds back: the page's navigation to it is
// under way, and stays so, until the test lets it go.
//
//   auto next = std::make_shared<HeldDocument>("/app/next.html");
//   open_bridge(url, [next](View&, window::WebViewOptions& options) { next->hold_in(options); });
//   view.run("location.href = '/app/next.html'");
//   ASSERT_TRUE(next->wait_until_asked());
//   ...
//   next->release();
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "common/http.h"
#include "window/webview_options.h"

namespace corvanel::e2e {

// Made with std::make_shared: the web view's options keep a share of it.
class HeldDocument : public std::enable_shared_from_this<HeldDocument> {
 public:
  explicit HeldDocument(std::string path) : path_(std::move(path)) {}

  // Puts itself in front of the options' local content.
  void hold_in(window::WebViewOptions& options) {
    serve_ = options.custom_schemes.at("bridge");
    options.custom_schemes["bridge"] = [self = shared_from_this()](http::Request request, http::Responder respond) {
      if (!request.uri.ends_with(self->path_)) return self->serve_(std::move(request), std::move(respond));
      std::lock_guard lock(self->mutex_);
      self->held_.emplace(std::move(request), std::move(respond));
    };
  }

  // Until the engine has asked for the document; false after five seconds.
  bool wait_until_asked() {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard lock(mutex_);
        if (held_) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Serves the held request as the local content would have.
  void release() {
    std::unique_lock lock(mutex_);
    if (!held_) return;
    auto [request, respond] = std::move(*held_);
    held_.reset();
    lock.unlock();
    serve_(std::move(request), std::move(respond));
  }

 private:
  std::string path_;
  window::SchemeHandler serve_;
  std::mutex mutex_;
  std::optional<std::pair<http::Request, http::Responder>> held_;
};

}  // namespace corvanel::e2e
