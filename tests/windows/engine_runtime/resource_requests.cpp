#include "resource_requests.h"

#include <wrl/client.h>

#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "com_ptr.h"
#include "common/json.h"
#include "common/json_writer.h"
#include "common/log.h"
#include "event_handlers.h"
#include "out_values.h"
#include "request_filter.h"
#include "system/wide_text.h"
#include "web_resource_content.h"
#include "web_resource_request.h"
#include "web_resource_requested_args.h"
#include "window/engine/base64.h"

namespace corvanel::engine_runtime {
namespace {

using Microsoft::WRL::ComPtr;

constexpr std::string_view log_target = "corvanel::engine_runtime";

// Every request of the session is paused and matched here: the SDK's
// wildcards, contexts and source kinds are ours to judge exactly, and a
// filter added at any time applies to the next request at once.
constexpr std::string_view fetch_enable_params = R"({"patterns":[{"urlPattern":"*","requestStage":"Request"}]})";

std::string_view string_at(Element element, std::string_view key) {
  std::string_view value;
  if (element[key].get(value) != simdjson::SUCCESS) return {};
  return value;
}

std::string utf8(LPCWSTR text) { return text == nullptr ? std::string() : system::to_utf8(text); }

// A response's parts, read through its interface: the host may set an
// object of its own.
struct ResponseParts {
  int status = 0;
  std::string reason;
  HeaderList headers;
  http::Bytes body;
};

HRESULT read_response(ICoreWebView2WebResourceResponse* response, ResponseParts& parts) {
  if (HRESULT result = response->get_StatusCode(&parts.status); FAILED(result)) return result;
  LPWSTR reason = nullptr;
  if (HRESULT result = response->get_ReasonPhrase(&reason); FAILED(result)) return result;
  parts.reason = utf8(reason);
  CoTaskMemFree(reason);
  ComPtr<ICoreWebView2HttpResponseHeaders> headers;
  if (HRESULT result = response->get_Headers(&headers); FAILED(result)) return result;
  if (headers) {
    if (HRESULT result = read_response_headers(headers.Get(), parts.headers); FAILED(result)) return result;
  }
  ComPtr<IStream> content;
  if (HRESULT result = response->get_Content(&content); FAILED(result)) return result;
  if (content) return read_to_end(content.Get(), parts.body);
  return S_OK;
}

class EngineResourceRequests final : public ResourceRequests {
 public:
  EngineResourceRequests(std::shared_ptr<EngineLink> link, ICoreWebView2* sender)
      : link_(std::move(link)), sender_(sender) {}
  ~EngineResourceRequests() override { close(); }

  HRESULT add_filter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                     COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
    if (closed_) return closed_error;
    return filters_.add(utf8(uri), context, kinds);
  }
  HRESULT remove_filter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
    if (closed_) return closed_error;
    return filters_.remove(utf8(uri), context, kinds);
  }

  HRESULT add_handler(ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token) override {
    if (closed_) return closed_error;
    return handlers_.add(handler, token);
  }
  HRESULT remove_handler(EventRegistrationToken token) override { return handlers_.remove(token); }

  void attach(const std::string& session, RequestSource source, std::function<void()> ready) override {
    if (closed_) {
      if (ready) ready();
      return;
    }
    sessions_[session] = source;
    // The session runs once its requests are paused here; if it went
    // meanwhile, whoever waits to let it run learns that by themselves.
    link_->send(session, "Fetch.enable", fetch_enable_params, [ready = std::move(ready)](const Reply& reply) {
      if (!reply.ok()) log::record(log::Level::warn, log_target, "requests not intercepted: " + reply.error);
      if (ready) ready();
    });
  }

  void detach(const std::string& session) override {
    sessions_.erase(session);
    // Its requests went with its target.
    abandon_where([&](const Paused& paused) { return paused.session == session; });
  }

  void on_request_paused(std::string_view session, Element params) override {
    if (closed_) return;
    std::string request_id(string_at(params, "requestId"));
    if (request_id.empty()) return;
    const auto found = sessions_.find(std::string(session));
    if (found == sessions_.end()) return go_on(session, request_id);
    Element request;
    if (params["request"].get(request) != simdjson::SUCCESS) return fail(session, request_id);

    const auto context = context_of_resource_type(string_at(params, "resourceType"));
    const RequestSource source = found->second;
    if (!filters_.matches(string_at(request, "url"), context, source)) return go_on(session, request_id);

    auto converted = engine_request_of(request);
    if (!converted) {
      log::record(log::Level::warn, log_target, "request not raised: " + converted.error().message);
      return fail(session, request_id);
    }
    Paused paused{std::string(session), std::move(request_id), context, source_kind_of(source), {}};
    if (converted->body_elsewhere) {
      return fetch_body_then_raise(std::move(paused), std::move(*converted),
                                   std::string(string_at(params, "networkId")));
    }
    raise(std::move(paused), std::move(*converted));
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    *alive_ = false;
    // The engine drops the page's paused requests with the page; deferrals
    // completed from now on send nothing.
    abandon_where([](const Paused&) { return true; });
    handlers_.clear();
    sessions_.clear();
  }

 private:
  struct Paused {
    std::string session;
    std::string request_id;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source;
    ComPtr<WebResourceRequestedArgs> args;
  };

  // The engine did not send the whole body with the request; the network
  // domain has it. Without it the request cannot be shown as the engine
  // made it, so it fails.
  void fetch_body_then_raise(Paused paused, EngineRequest request, std::string network_id) {
    const std::string id = network_id.empty() ? paused.request_id : network_id;
    link_->send(
        paused.session, "Network.getRequestPostData", json::object_of("requestId", id),
        [this, alive = alive_, paused = std::move(paused), request = std::move(request)](const Reply& reply) mutable {
          // Its target may have gone meanwhile, and its request with it.
          if (!*alive || !sessions_.contains(paused.session)) return;
          std::string_view data;
          bool base64 = false;
          if (reply.ok()) {
            data = string_at(reply.result, "postData");
            if (reply.result["base64Encoded"].get(base64) != simdjson::SUCCESS) base64 = false;
          }
          auto body = std::make_shared<http::Bytes>();
          if (!reply.ok() || (base64 && !window::engine::append_base64_decoded(*body, data))) {
            log::record(log::Level::warn, log_target,
                        "request body not handed over: " + request.method + " " + request.uri);
            return fail(paused.session, paused.request_id);
          }
          if (!base64) body->assign(data.begin(), data.end());
          request.body = std::move(body);
          request.body_elsewhere = false;
          raise(std::move(paused), std::move(request));
        });
  }

  void raise(Paused paused, EngineRequest request) {
    const std::string request_id = paused.request_id;
    paused.args = adopt(
        new WebResourceRequestedArgs(adopt(new WebResourceRequest(std::move(request))), paused.context, paused.source,
                                     [this, session = paused.session, request_id](WebResourceRequestedArgs& args) {
                                       finish(session, request_id, args);
                                     }));
    ComPtr<WebResourceRequestedArgs> args = paused.args;
    paused_.emplace(Key{paused.session, request_id}, std::move(paused));

    // A handler may close the web view or release its last count of it: the
    // sender is held, and closing drops the handlers not called yet.
    ComPtr<ICoreWebView2> sender(sender_);
    handlers_.raise(sender.Get(), static_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args.Get()));
    if (*alive_) args->raised();
  }

  void finish(const std::string& session, const std::string& request_id, WebResourceRequestedArgs& args) {
    ComPtr<WebResourceRequestedArgs> keep(&args);
    paused_.erase(Key{session, request_id});
    if (ICoreWebView2WebResourceResponse* response = args.response()) return fulfill(session, request_id, response);
    json::Writer params;
    params.begin_object().key("requestId").value(request_id);
    if (FAILED(args.request().write_changes(params))) {
      log::record(log::Level::warn, log_target, "the request's new body could not be read: " + args.description());
      return fail(session, request_id);
    }
    params.end_object();
    send_or_fail(session, request_id, "Fetch.continueRequest", std::move(params).take());
  }

  void fulfill(const std::string& session, const std::string& request_id, ICoreWebView2WebResourceResponse* response) {
    ResponseParts parts;
    if (HRESULT result = read_response(response, parts); FAILED(result)) {
      log::record(log::Level::warn, log_target, "the response could not be read");
      return fail(session, request_id);
    }
    json::Writer params(256 + parts.body.size() / 3 * 4 + 4);
    params.begin_object().key("requestId").value(request_id).key("responseCode").value(parts.status);
    if (!parts.reason.empty()) params.key("responsePhrase").value(parts.reason);
    params.key("responseHeaders").begin_array();
    for (const auto& header : parts.headers.entries()) {
      params.begin_object().key("name").value(header.name).key("value").value(header.value).end_object();
    }
    params.end_array();
    if (!parts.body.empty()) {
      params.key("body").unescaped_string([&](std::string& out) { window::engine::append_base64(out, parts.body); });
    }
    params.end_object();
    send_or_fail(session, request_id, "Fetch.fulfillRequest", std::move(params).take());
  }

  // An answer the engine refuses (a header or status it will not take, a
  // URL it cannot go to) would leave the page waiting for ever: the request
  // fails instead, as a network error would.
  void send_or_fail(const std::string& session, const std::string& request_id, std::string_view method,
                    std::string params) {
    link_->send(session, method, params,
                [this, alive = alive_, session, request_id, method = std::string(method)](const Reply& reply) {
                  if (reply.ok() || !*alive || reply.error.find("Invalid InterceptionId") != std::string::npos) return;
                  log::record(log::Level::warn, log_target, method + " refused by the engine: " + reply.error);
                  fail(session, request_id);
                });
  }

  void go_on(std::string_view session, const std::string& request_id) {
    link_->send(session, "Fetch.continueRequest", json::object_of("requestId", request_id));
  }

  void fail(std::string_view session, const std::string& request_id) {
    json::Writer params;
    params.begin_object().key("requestId").value(request_id).key("errorReason").value("Failed").end_object();
    link_->send(session, "Fetch.failRequest", std::move(params).take());
  }

  template <typename Which>
  void abandon_where(Which which) {
    std::vector<ComPtr<WebResourceRequestedArgs>> abandoned;
    std::erase_if(paused_, [&](const auto& entry) {
      if (!which(entry.second)) return false;
      abandoned.push_back(entry.second.args);
      return true;
    });
    for (const auto& args : abandoned) args->abandon();
  }

  std::shared_ptr<EngineLink> link_;
  ICoreWebView2* sender_;
  RequestFilters filters_;
  EventHandlers<ICoreWebView2WebResourceRequestedEventHandler> handlers_;
  std::unordered_map<std::string, RequestSource> sessions_;
  // Requests raised and not yet gone on, by session and the engine's id.
  using Key = std::pair<std::string, std::string>;
  std::map<Key, Paused> paused_;
  bool closed_ = false;
  // Replies and handlers that come after close find this false.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<ResourceRequests> ResourceRequests::make(std::shared_ptr<EngineLink> link, ICoreWebView2* sender) {
  return std::make_unique<EngineResourceRequests>(std::move(link), sender);
}

}  // namespace corvanel::engine_runtime
