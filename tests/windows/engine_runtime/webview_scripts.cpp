// Scripts in the web view's documents: those added to run at each document's
// creation (every session, frames included, in the order added), those run
// once by ExecuteScript (in the top document, or in the next one when a
// navigation has started), and web messages both ways.
#include <simdjson.h>

#include "com_ptr.h"
#include "common/json.h"
#include "common/json_writer.h"
#include "event_args.h"
#include "out_values.h"
#include "page_scripts.h"
#include "system/wide_text.h"
#include "webview.h"

namespace corvanel::engine_runtime {
namespace {

std::string_view string_at(Element element, std::string_view key) {
  std::string_view value;
  if (element[key].get(value) != simdjson::SUCCESS) return {};
  return value;
}

// The SDK's result: the value as JSON, "null" for what JSON cannot say.
constexpr std::string_view to_json_function =
    "function () { try { const text = JSON.stringify(this); return text === undefined ? 'null' : text; } "
    "catch (e) { return 'null'; } }";

// A primitive's JSON as the page's JSON.stringify would write it.
std::string primitive_json(Element remote) {
  std::string_view type = string_at(remote, "type");
  if (type == "string") return json::quote(string_at(remote, "value"));
  if (type == "boolean") {
    bool value = false;
    return remote["value"].get(value) == simdjson::SUCCESS && value ? "true" : "false";
  }
  if (type == "number") {
    // A finite number's JSON is its JavaScript text, which the engine gives
    // as its description; -0 is written 0, NaN and the infinities null.
    std::string_view unserializable = string_at(remote, "unserializableValue");
    if (unserializable == "-0") return "0";
    if (!unserializable.empty()) return "null";
    return std::string(string_at(remote, "description"));
  }
  if (type == "object" && string_at(remote, "subtype") == "null") return "null";
  return "null";  // undefined, symbol, bigint
}

}  // namespace

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  if (closed_) return closed_error;
  if (script == nullptr) return E_POINTER;
  DocumentScript added{std::to_string(next_script_id_++), system::to_utf8(script)};
  document_scripts_.push_back(added);
  ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> done(handler);
  // Confirmed once the page's own session has it: from then on every new
  // document runs it (a frame's session gets it before it runs at all).
  auto confirm = [this, done, id = system::to_wide(added.id)](HRESULT result) {
    if (!done) return;
    raise_later([done, id, result] { done->Invoke(result, SUCCEEDED(result) ? id.c_str() : nullptr); });
  };
  for (const auto& [session_id, session] : sessions_) {
    if (!is_document_session(session)) continue;
    add_document_script(session_id, added, session_id == main_session_ ? confirm : std::function<void(HRESULT)>());
  }
  if (main_session_.empty()) confirm(S_OK);  // every session made from now on gets it
  return S_OK;
}

void WebView::add_document_script(const std::string& session_id, const DocumentScript& script,
                                  std::function<void(HRESULT)> added) {
  launch_.link->send(session_id, "Page.addScriptToEvaluateOnNewDocument", json::object_of("source", script.source),
                     [this, alive = alive_, session_id, id = script.id, added](const Reply& reply) {
                       if (added) added(reply.ok() ? S_OK : E_FAIL);
                       if (!*alive || !reply.ok()) return;
                       auto session = sessions_.find(session_id);
                       if (session == sessions_.end()) return;
                       session->second.script_identifiers[id] = std::string(string_at(reply.result, "identifier"));
                     });
}

HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
  if (closed_) return closed_error;
  if (id == nullptr) return E_POINTER;
  const std::string wanted = system::to_utf8(id);
  std::erase_if(document_scripts_, [&](const DocumentScript& script) { return script.id == wanted; });
  for (auto& [session_id, session] : sessions_) {
    auto found = session.script_identifiers.find(wanted);
    if (found == session.script_identifiers.end()) continue;
    launch_.link->send(session_id, "Page.removeScriptToEvaluateOnNewDocument",
                       json::object_of("identifier", found->second));
    session.script_identifiers.erase(found);
  }
  return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  if (closed_) return closed_error;
  if (script == nullptr) return E_POINTER;
  PendingScript pending{system::to_utf8(script), ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>(handler)};
  if (awaiting_document_ || document_context_.empty()) {
    waiting_scripts_.push_back(std::move(pending));
    return S_OK;
  }
  run_script(std::move(pending), document_context_);
  return S_OK;
}

void WebView::flush_scripts() {
  while (!waiting_scripts_.empty() && !awaiting_document_ && !document_context_.empty()) {
    PendingScript next = std::move(waiting_scripts_.front());
    waiting_scripts_.pop_front();
    run_script(std::move(next), document_context_);
  }
}

// Evaluated where it was sent; its value turned into JSON by the page's own
// JSON.stringify. A document gone before the answer gets "null", as a
// script that threw.
void WebView::run_script(PendingScript script, const std::string& context) {
  auto done = script.handler;
  auto finish = [this, done](std::string json) {
    if (!done) return;
    raise_later([done, text = system::to_wide(json)] { done->Invoke(S_OK, text.c_str()); });
  };
  const std::string session = main_session_;
  json::Writer params(script.source.size() + 128);
  params.begin_object().key("expression").value(script.source);
  params.key("uniqueContextId").value(context);
  params.key("objectGroup").value("corvanel-execute-script").end_object();
  launch_.link->send(
      session, "Runtime.evaluate", std::move(params).take(),
      [this, alive = alive_, session, finish](const Reply& reply) {
        if (!*alive) return;
        Element remote;
        Element thrown;
        if (!reply.ok() || reply.result["exceptionDetails"].get(thrown) == simdjson::SUCCESS ||
            reply.result["result"].get(remote) != simdjson::SUCCESS) {
          return finish("null");
        }
        std::string_view object_id = string_at(remote, "objectId");
        if (object_id.empty()) return finish(primitive_json(remote));
        json::Writer call;
        call.begin_object().key("functionDeclaration").value(to_json_function);
        call.key("objectId").value(object_id).key("returnByValue").value(true).end_object();
        launch_.link->send(session, "Runtime.callFunctionOn", std::move(call).take(), [finish](const Reply& converted) {
          std::string_view text;
          if (!converted.ok() || converted.result["result"]["value"].get(text) != simdjson::SUCCESS) {
            return finish("null");
          }
          finish(std::string(text));
        });
        launch_.link->send(session, "Runtime.releaseObjectGroup", R"({"objectGroup":"corvanel-execute-script"})");
      });
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR message) {
  if (closed_) return closed_error;
  if (message == nullptr) return E_POINTER;
  std::string text = system::to_utf8(message);
  if (!json::parse(text)) return E_INVALIDARG;
  deliver_message(std::move(text));
  return S_OK;
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR message) {
  if (closed_) return closed_error;
  if (message == nullptr) return E_POINTER;
  deliver_message(json::quote(system::to_utf8(message)));
  return S_OK;
}

// To the top document of now: if it is gone by the time the engine gets
// there, the message is dropped, as the SDK says.
void WebView::deliver_message(std::string data_expression) {
  if (!settings_->values().web_messages || document_context_.empty()) return;
  std::string expression = "globalThis[Symbol.for(" + json::quote(delivery_name_) + ")]?.(" + data_expression + ")";
  json::Writer params(expression.size() + 128);
  params.begin_object().key("expression").value(expression).key("uniqueContextId").value(document_context_);
  launch_.link->send(main_session_, "Runtime.evaluate", std::move(params.end_object()).take());
}

void WebView::on_binding_called(std::string_view session, Element params) {
  if (string_at(params, "name") != binding_name_) return;
  std::string_view payload = string_at(params, "payload");
  std::int64_t context = 0;
  if (payload.empty() || params["executionContextId"].get(context) != simdjson::SUCCESS) return;
  // Only the top document speaks to the web view: a frame's messages are
  // for its ICoreWebView2Frame, which this runtime does not hand out.
  if (session != main_session_ || !main_contexts_.contains(context)) return;
  if (main_contexts_.at(context) != document_context_) return;
  const char kind = payload.front();
  if (kind == payload_close) {
    raise_later([this] { window_close_requested_.raise(static_cast<ICoreWebView2*>(this), nullptr); });
    return;
  }
  if (kind == payload_title) return title_changed(system::to_wide(payload.substr(1)));
  if (kind != payload_message || !settings_->values().web_messages) return;
  raise_later([this, source = source_, json = system::to_wide(payload.substr(1))] {
    ComPtr<WebMessageArgs> args;
    args = adopt(new WebMessageArgs(source, json));
    web_message_received_.raise(static_cast<ICoreWebView2*>(this), args.Get());
  });
}

void WebView::on_context_created(std::string_view session, Element params) {
  if (session != main_session_) return;
  Element context;
  std::int64_t id = 0;
  bool is_default = false;
  if (params["context"].get(context) != simdjson::SUCCESS || context["id"].get(id) != simdjson::SUCCESS) return;
  if (context["auxData"]["isDefault"].get(is_default) != simdjson::SUCCESS || !is_default) return;
  if (string_at(context["auxData"], "frameId") != target_id_) return;
  std::string unique_id(string_at(context, "uniqueId"));
  main_contexts_[id] = unique_id;
  // The top document's new context: the document after a navigation has
  // started is the new one, which ExecuteScript has waited for.
  if (awaiting_document_ && unique_id == context_at_start_) return;
  document_context_ = std::move(unique_id);
  awaiting_document_ = false;
  flush_scripts();
}

void WebView::on_contexts_cleared(std::string_view session) {
  if (session != main_session_) return;
  main_contexts_.clear();
}

}  // namespace corvanel::engine_runtime
