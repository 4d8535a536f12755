// Main documents whose load failed: the engine pauses every document again
// when its response, or its failure, arrives. A failure of a web view's main
// frame is reported through the web view's load-failure hook, which may name
// a page to show instead; everything else goes on unchanged.
#include "common/json.h"
#include "common/json_writer.h"
#include "window/custom_scheme_url.h"
#include "window/engine/engine_platform_impl.h"
#include "window/engine/load_error.h"

namespace corvanel::window::engine {

bool is_response_stage(Element paused) {
  Element ignored;
  return paused["responseErrorReason"].get(ignored) == simdjson::SUCCESS ||
         paused["responseStatusCode"].get(ignored) == simdjson::SUCCESS;
}

void EnginePlatform::Impl::on_response_paused(Element params) {
  std::string request_id(string_at(params, "requestId"));
  if (request_id.empty()) return;
  std::string_view reason = string_at(params, "responseErrorReason");
  Window* window = reason.empty() ? nullptr : window_of_main_frame(string_at(params, "frameId"));
  if (window != nullptr && window->options->load_failure_hook) {
    LoadFailure failure;
    Element request;
    if (params["request"].get(request) == simdjson::SUCCESS) {
      failure.url = std::string(string_at(request, "url"));
      failure.url += string_at(request, "urlFragment");
    }
    failure.error = load_error_of(reason);
    failure.detail = load_error_detail(reason);
    if (auto page = window->options->load_failure_hook(failure)) {
      // Sent before the failed load goes on, so that the new navigation
      // replaces it before the engine commits its own error page.
      const auto& options = *window->options;
      std::string url = to_engine_url(*page, scheme_names(options), options.https_scheme);
      connection_->send(window->session_id, "Page.navigate", json::object_of("url", url), [](const Reply&) {});
    }
  }
  connection_->send("", "Fetch.continueRequest", json::object_of("requestId", request_id), [](const Reply&) {});
}

EnginePlatform::Impl::Window* EnginePlatform::Impl::window_of_main_frame(std::string_view frame_id) {
  if (frame_id.empty()) return nullptr;
  for (auto& [label, window] : windows_) {
    if (window->target_id == frame_id && window->navigated && window->options && !window->webview_closed) {
      return window.get();
    }
  }
  return nullptr;
}

}  // namespace corvanel::window::engine
