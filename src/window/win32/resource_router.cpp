#include "window/win32/resource_router.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "common/log.h"
#include "system/error_text.h"
#include "system/wide_text.h"
#include "window/bad_request_answer.h"
#include "window/custom_scheme_url.h"
#include "window/win32/resource_request.h"

namespace corvanel::window::win32 {
namespace {

constexpr std::string_view log_target = "corvanel::win32";

// A form of our hosts that the web view does not serve: no page, no
// handler, and nothing that goes on to the network.
http::Response refused_answer() {
  http::Response response;
  response.status = 403;
  return response;
}

// For a request whose answer nobody will read (its document went, or the
// web view), or one that could not be answered at all: the runtime needs a
// response all the same, or it sends the request on.
http::Response unanswered_answer() {
  http::Response response;
  response.status = 503;
  return response;
}

// A request of ours that could not be held for its handler: the page reads
// why, as it reads any answer of the scheme.
http::Response not_held_answer(const WebViewOptions& options, const std::string& uri, HRESULT result) {
  http::Response response = bad_request_answer(
      &options, uri, "the request could not be held: " + system::hresult_error_text(static_cast<std::int32_t>(result)));
  response.status = 503;
  return response;
}

bool made_by_a_document(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequestedEventArgs2> args2;
  if (FAILED(args->QueryInterface(IID_ICoreWebView2WebResourceRequestedEventArgs2,
                                  reinterpret_cast<void**>(args2.GetAddressOf())))) {
    // A runtime that cannot tell raises only documents' requests.
    return true;
  }
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kind = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
  if (FAILED(args2->get_RequestedSourceKind(&kind))) return true;
  return kind != COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER &&
         kind != COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER;
}

}  // namespace

ResourceRouter::ResourceRouter(ComPtr<ICoreWebView2Environment> environment, const WebViewOptions& options, Post post,
                               std::vector<std::string> known_scheme_names,
                               const std::map<std::string, SchemeHandler>* intercepted_origins)
    : environment_(std::move(environment)),
      options_(options),
      post_(std::move(post)),
      known_scheme_names_(scheme_names(options)),
      intercepted_origins_(intercepted_origins) {
  for (auto& name : known_scheme_names) {
    if (std::find(known_scheme_names_.begin(), known_scheme_names_.end(), name) == known_scheme_names_.end()) {
      known_scheme_names_.push_back(std::move(name));
    }
  }
}

ResourceRouter::~ResourceRouter() {
  auto held = std::move(held_);
  held_.clear();
  for (auto& [id, request] : held) complete(std::move(request), unanswered_answer());
}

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
  for (const auto& name : known_scheme_names_) {
    // Every form of the scheme's host under .localhost: the one served
    // reaches the handler, the others (another port or scheme word, a user,
    // a scheme that this web view does not serve) are refused here, since the runtime would take them to the loopback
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
  if (HRESULT result = args->get_Request(&request); FAILED(result) || !request) {
    // Unread, it may well be one of ours: only an answer keeps it here.
    const std::string reason =
        "the request could not be read: " + system::hresult_error_text(static_cast<std::int32_t>(result));
    log::record(log::Level::warn, log_target, reason);
    respond_now(args, bad_request_answer(&options_, "", reason));
    return;
  }
  auto converted = read_resource_request(request.Get());
  if (!converted) {
    log::record(log::Level::warn, log_target, "request not converted: " + converted.error().message);
    respond_now(args, bad_request_answer(&options_, read_request_uri(request.Get()), converted.error().message));
    return;
  }
  const auto names = scheme_names(options_);
  const auto scheme = custom_scheme_of(converted->uri, names, options_.https_scheme);
  const SchemeHandler* intercepted = scheme ? nullptr : intercepted_handler(converted->uri);
  if (!scheme && intercepted == nullptr) {
    // A longer host that the filters catch too is not ours and goes on.
    if (names_scheme_host(converted->uri, known_scheme_names_)) respond_now(args, refused_answer());
    return;
  }

  ComPtr<ICoreWebView2Deferral> deferral;
  if (HRESULT result = args->GetDeferral(&deferral); FAILED(result) || !deferral) {
    // The handler is not asked: an answer it gave later could not be set.
    log::record(log::Level::warn, log_target, "request not held: " + converted->uri);
    respond_now(args, not_held_answer(options_, converted->uri, FAILED(result) ? result : E_POINTER));
    return;
  }
  if (scheme) {
    converted->uri = to_custom_scheme_url(converted->uri, *scheme, options_.https_scheme).value_or(converted->uri);
  }
  const std::uint64_t id = next_id_++;
  held_.emplace(id, Held{args, std::move(deferral), made_by_a_document(args)});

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
  if (found == held_.end()) return;  // answered already, as its document went
  Held held = std::move(found->second);
  held_.erase(found);
  complete(std::move(held), response);
}

bool ResourceRouter::respond_now(ICoreWebView2WebResourceRequestedEventArgs* args, const http::Response& response) {
  auto made = make_resource_response(environment_.Get(), response);
  if (!made) {
    log::record(log::Level::warn, log_target, made.error().message);
    // Without a body or headers: the likeliest to be made still.
    made = make_resource_response(environment_.Get(), unanswered_answer());
  }
  if (!made) {
    log::record(log::Level::error, log_target, "no response could be made: " + made.error().message);
    return false;
  }
  return SUCCEEDED(args->put_Response(made->Get()));
}

void ResourceRouter::complete(Held held, const http::Response& response) {
  if (!respond_now(held.args.Get(), response)) {
    unanswerable_.push_back(std::move(held));
    return;
  }
  held.deferral->Complete();
}

void ResourceRouter::document_replaced() {
  for (auto entry = held_.begin(); entry != held_.end();) {
    if (!entry->second.of_document) {
      ++entry;
      continue;
    }
    Held held = std::move(entry->second);
    entry = held_.erase(entry);
    complete(std::move(held), unanswered_answer());
  }
}

void ResourceRouter::browser_gone() {
  auto held = std::move(held_);
  held_.clear();
  auto unanswerable = std::move(unanswerable_);
  unanswerable_.clear();
  for (auto& [id, request] : held) request.deferral->Complete();
  for (auto& request : unanswerable) request.deferral->Complete();
}

}  // namespace corvanel::window::win32
