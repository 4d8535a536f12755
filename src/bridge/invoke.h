// One command call on its way through the host: the decoded request, the web
// view it arrived on, and the responder that answers it once.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "bridge/carried_key.h"
#include "common/http.h"
#include "common/json.h"
#include "common/url.h"

namespace corvanel::bridge {

// A command's arguments: JSON, or the raw bytes a page sent.
using InvokeBody = std::variant<json::Value, http::Bytes>;

struct InvokeRequest {
  std::string command;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  // The calling document's origin (scheme) or address (web message); set
  // by the transport that read the request.
  std::shared_ptr<const Url> url;
  InvokeBody body = json::Value(json::Object{});
  http::HeaderMap headers;
  CarriedKey invoke_key;
};

// A successful result is JSON text or raw bytes; a failure is a JSON value
// (almost always a string).
struct JsonText {
  std::string text;
  // Made by the host's own JSON writer, so known to be one valid value and
  // not read again before it is sent.
  bool written_by_host = false;
};
using InvokeResponseBody = std::variant<JsonText, http::Bytes>;

struct InvokeResponse {
  bool success = true;
  InvokeResponseBody body = JsonText{"null"};
  json::Value failure;

  static InvokeResponse ok(InvokeResponseBody body) { return {true, std::move(body), {}}; }
  static InvokeResponse error(json::Value value) { return {false, JsonText{}, std::move(value)}; }
};

// Answers one call, at most once, from any thread. Copies share one state, so
// only the first respond() of any copy delivers. Dropping every copy
// unanswered sends nothing: the page's promise stays pending.
class InvokeResponder {
 public:
  InvokeResponder() = default;
  // The delivery and the used flag share one allocation: every call makes a
  // responder.
  template <typename Deliver>
    requires std::invocable<Deliver&, InvokeResponse>
  explicit InvokeResponder(Deliver deliver)
      : state_(std::make_shared<StateWith<Deliver>>(std::in_place, std::move(deliver))) {}
  // The delivery made in place from args, in that same allocation.
  template <typename Deliver, typename... Args>
    requires std::invocable<Deliver&, InvokeResponse>
  explicit InvokeResponder(std::in_place_type_t<Deliver> /*unused*/, Args&&... args)
      : state_(std::make_shared<StateWith<Deliver>>(std::in_place, std::forward<Args>(args)...)) {}

  void respond(InvokeResponse response) {
    if (!state_ || state_->used.exchange(true)) return;
    state_->deliver(std::move(response));
  }
  void resolve_json(std::string json_text) { respond(InvokeResponse::ok(JsonText{std::move(json_text)})); }
  // For text that json::write or json::quote made.
  void resolve_written_json(std::string json_text) {
    respond(InvokeResponse::ok(JsonText{std::move(json_text), true}));
  }
  void resolve_bytes(http::Bytes bytes) { respond(InvokeResponse::ok(std::move(bytes))); }
  void reject(json::Value value) { respond(InvokeResponse::error(std::move(value))); }

  bool answered() const { return !state_ || state_->used.load(); }

 private:
  struct State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    virtual ~State() = default;
    // Called once, by the respond() that set `used`.
    virtual void deliver(InvokeResponse&& response) = 0;
    std::atomic<bool> used{false};
  };
  template <typename Deliver>
  struct StateWith final : State {
    template <typename... Args>
    explicit StateWith(std::in_place_t /*unused*/, Args&&... args) : deliver_once(std::forward<Args>(args)...) {}
    void deliver(InvokeResponse&& response) override { deliver_once(std::move(response)); }
    Deliver deliver_once;
  };
  std::shared_ptr<State> state_;
};

// The web view a call arrived on. Labels come from the receiving web view,
// never from the request's content.
struct WebViewRef {
  std::string window_label;
  std::string webview_label;
};

struct Invoke {
  InvokeRequest request;
  WebViewRef webview;
  InvokeResponder responder;
};

}  // namespace corvanel::bridge
