/*
 * Passes each test read straight to the platform's implementation through impl_, and defines the
 * sending of a page command, which finds the web view's window, sends on its session and hands the
 * reply to a callback.
 */
#include "window/engine/engine_test_access.h"

#include "window/engine/engine_platform_impl.h"

namespace corvanel::window::engine {

std::size_t EngineTestAccess::held_request_count(const EnginePlatform& platform) {
  return platform.impl_->held_request_count();
}

long EngineTestAccess::engine_process_id(const EnginePlatform& platform) { return platform.impl_->engine_process_id(); }

void EngineTestAccess::send_page_command(EnginePlatform& platform, const std::string& webview_label,
                                         const std::string& method, const std::string& params,
                                         std::function<void(Result<std::string>)> done) {
  platform.impl_->send_page_command(webview_label, method, params, std::move(done));
}

std::size_t EngineTestAccess::questions_asked(const EnginePlatform& platform) {
  return platform.impl_->questions_asked();
}

std::optional<WaitOrReloadQuestion> EngineTestAccess::open_question(EnginePlatform& platform,
                                                                    const std::string& window_label) {
  return platform.impl_->open_question(window_label);
}

bool EngineTestAccess::click_question_button(EnginePlatform& platform, const std::string& window_label,
                                             std::string_view button) {
  return platform.impl_->click_question_button(window_label, button);
}

void EnginePlatform::Impl::send_page_command(const std::string& webview_label, const std::string& method,
                                             const std::string& params, std::function<void(Result<std::string>)> done) {
  auto* window = window_of_webview(webview_label);
  // A page that closed itself leaves its window behind, so finding the window is not enough. In
  // this case done runs before the function returns.
  if (window == nullptr || window->webview_closed || !connection_) {
    done(make_error("the web view " + webview_label + " is gone"));
    return;
  }
  // Unlike call(), this does not run the loop until the reply, so the caller must keep it running.
  connection_->send(window->session_id, method, params, [done = std::move(done)](const Reply& reply) {
    if (!reply.ok()) return done(make_error(reply.error));
    // The result becomes a string of its own here, as a simdjson element is only valid while its
    // parsed document lives; { "a": 1 } arrives as {"a":1}.
    done(std::string(simdjson::minify(reply.result)));
  });
}

}  // namespace corvanel::window::engine
