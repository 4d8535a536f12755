// Until the web view's resource requests are built: every request of every
// session goes on as the engine made it, and no handler is ever raised.
#include <simdjson.h>

#include "common/json.h"
#include "event_handlers.h"
#include "resource_requests.h"

namespace corvanel::engine_runtime {
namespace {

// Pausing and continuing go together here: attach has the engine pause each request of a session,
// and on_request_paused lets it go at once. No session is remembered, so detach has nothing to
// undo.
class PassingRequests final : public ResourceRequests {
 public:
  explicit PassingRequests(std::shared_ptr<EngineLink> link) : link_(std::move(link)) {}
  // The arguments are neither checked nor kept, so a null URI or an empty mask also gets S_OK.
  HRESULT add_filter(LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT,
                     COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS) override {
    return S_OK;
  }
  HRESULT remove_filter(LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT,
                        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS) override {
    return S_OK;
  }
  HRESULT add_handler(ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token) override {
    // Handlers are kept so that the token given here can be handed to remove_handler later.
    return handlers_.add(handler, token);
  }
  HRESULT remove_handler(EventRegistrationToken token) override { return handlers_.remove(token); }
  void attach(const std::string& session, RequestSource, std::function<void()> ready) override {
    // The reply is not looked at: ready runs after a refusal too, and must not be empty.
    link_->send(session, "Fetch.enable", R"({"patterns":[{"urlPattern":"*","requestStage":"Request"}]})",
                [ready](const Reply&) { ready(); });
  }
  void detach(const std::string&) override {}
  void on_request_paused(std::string_view session, Element params) override {
    std::string_view id;
    if (params["requestId"].get(id) != simdjson::SUCCESS) return;
    // Only the id is sent, which leaves the URL, method, headers and body unchanged.
    link_->send(session, "Fetch.continueRequest", json::object_of("requestId", id));
  }
  void close() override { handlers_.clear(); }

 private:
  std::shared_ptr<EngineLink> link_;
  EventHandlers<ICoreWebView2WebResourceRequestedEventHandler> handlers_;
};

}  // namespace

std::unique_ptr<ResourceRequests> ResourceRequests::make(std::shared_ptr<EngineLink> link, ICoreWebView2*) {
  // The sender is left unused, since it would only be needed to raise a handler.
  return std::make_unique<PassingRequests>(std::move(link));
}

HRESULT create_web_resource_response(IStream*, int, LPCWSTR, LPCWSTR, ICoreWebView2WebResourceResponse**) {
  return E_NOTIMPL;
}

}  // namespace corvanel::engine_runtime
