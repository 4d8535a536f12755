#include "window/win32/resource_router.h"

#include <atomic>
#include <string>
#include <vector>

#include "common/log.h"
#include "system/wide_text.h"
#include "window/bad_request_answer.h"
#include "window/custom_scheme_url.h"
#include "window/win32/resource_request.h"

namespace corvanel::window::win32 {
namespace {

constexpr std::string_view log_target = "corvanel::win32";

// False when no response could be set: completing the request then would
// send it on to the network, so it is left unanswered instead.
bool set_response(ICoreWebView2WebResourceRequestedEventArgs* args,
                  Result<ComPtr<ICoreWebView2WebResourceResponse>> response) {
  if (!response) {
    log::record(log::Level::warn, log_target, response.error().message);
    return false;
  }
  return SUCCEEDED(args->put_Response(response->Get()));
}

// A form of our hosts that the web view does not serve: no page, no
// handler, and nothing that goes on to the network.
http::Response refused_answer() {
  http::Response response;
  response.status = 403;
  return response;
}

}  // namespace

ResourceRouter::ResourceRouter(ComPtr<ICoreWebView2Environment> environment, const WebViewOptions& options, Post post,
                               const std::map<std::string, SchemeHandler>* intercepted_origins)
    : environment_(std::move(environment)),
      options_(options),
      post_(std::move(post)),
      intercepted_origins_(intercepted_origins) {}

HRESULT ResourceRouter::add_filters(ICoreWebView2* webview) {
  ComPtr<ICoreWebView2_22> webview22;
  if (FAILED(webview->QueryInterface(IID_ICoreWebView2_22, reinterpret_cast<void**>(webview22.GetAddressOf())))) {
    webview22.Reset();
  }
  const auto add_filter = [&](const std::string& pattern) {
    const std::wstring filter = system::to_wide(pattern);
    return webview22 ? webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                           filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                           COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)
                     : webview->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  };
  for (const auto& name : scheme_names(options_)) {
    // Every form of the scheme's host under .localhost: the one served
    // reaches the handler, the others (another port or scheme word, a user)
    // are refused here, since the runtime would take them to the loopback
    // address, where any process could answer as us.
    for (const auto& pattern : scheme_host_patterns(name)) {
      if (HRESULT result = add_filter(pattern); FAILED(result)) return result;
    }
  }
  if (intercepted_origins_ != nullptr) {
    for (const auto& [origin, handler] : *intercepted_origins_) {
      if (HRESULT result = add_filter(origin + "/*"); FAILED(result)) return result;
    }
  }
  return S_OK;
}

void ResourceRouter::on_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(&request))) return;
  auto converted = read_resource_request(request.Get());
  if (!converted) {
    log::record(log::Level::warn, log_target, "request not converted: " + converted.error().message);
    const http::Response answer = bad_request_answer(&options_, read_request_uri(request.Get()), converted.error().message);
    set_response(args, make_resource_response(environment_.Get(), answer));
    return;
  }
  const auto names = scheme_names(options_);
  const auto scheme = custom_scheme_of(converted->uri, names, options_.https_scheme);
  const SchemeHandler* intercepted = scheme ? nullptr : intercepted_handler(converted->uri);
  if (!scheme && intercepted == nullptr) {
    // A longer host that the filters catch too is not ours and goes on.
    if (names_scheme_host(converted->uri, names)) {
      set_response(args, make_resource_response(environment_.Get(), refused_answer()));
    }
    return;
  }
  if (scheme) {
    converted->uri = to_custom_scheme_url(converted->uri, *scheme, options_.https_scheme).value_or(converted->uri);
  }

  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(&deferral))) return;
  const std::uint64_t id = next_id_++;
  held_.emplace(id, Held{args, deferral});

  auto used = std::make_shared<std::atomic<bool>>(false);
  http::Responder respond = [router = std::weak_ptr(self_), post = post_, loop_thread = loop_thread_, id,
                             used](http::Response response) {
    if (used->exchange(true)) return;
    auto apply = [router, id, response = std::move(response)] {
      if (auto alive = router.lock()) (*alive)->answer(id, response);
    };
    // An answer given at once, on the loop thread, is applied there and
    // then; others travel there.
    if (GetCurrentThreadId() == loop_thread) {
      apply();
    } else {
      post(std::move(apply));
    }
  };
  const SchemeHandler& handler = scheme ? options_.custom_schemes.at(*scheme) : *intercepted;
  handler(std::move(*converted), std::move(respond));
}

const SchemeHandler* ResourceRouter::intercepted_handler(std::string_view url) const {
  if (intercepted_origins_ == nullptr) return nullptr;
  for (const auto& [origin, handler] : *intercepted_origins_) {
    if (url.starts_with(origin) && (url.size() == origin.size() || url[origin.size()] == '/')) return &handler;
  }
  return nullptr;
}

void ResourceRouter::answer(std::uint64_t id, const http::Response& response) {
  auto found = held_.find(id);
  if (found == held_.end()) return;  // its document has gone
  Held held = std::move(found->second);
  held_.erase(found);
  if (set_response(held.args.Get(), make_resource_response(environment_.Get(), response))) {
    held.deferral->Complete();
  }
}

void ResourceRouter::forget_held() { held_.clear(); }

}  // namespace corvanel::window::win32
