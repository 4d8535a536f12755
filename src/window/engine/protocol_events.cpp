// What the engine reports, handled by method name: pages and frames that
// attach and go, execution contexts, navigations, loads, paused requests and
// the page channel's binding calls.
#include <unordered_map>
#include <utility>

#include "common/json.h"
#include "common/json_writer.h"
#include "window/engine/engine_platform_impl.h"
#include "window/engine/page_scripts.h"

namespace corvanel::window::engine {

void EnginePlatform::Impl::on_event(std::string_view from_session, std::string_view method, Element event_params) {
  // Methods not in the table are of no interest to the layer.
  using Handler = void (*)(Impl& self, std::string_view session, Element params);
  static const std::unordered_map<std::string_view, Handler> handlers = {
      {"Fetch.requestPaused",
       [](Impl& self, std::string_view, Element params) {
         if (!self.router_) return;
         if (is_response_stage(params)) {
           self.on_response_paused(params);
           return;
         }
         auto route = self.route_of_frame(string_at(params, "frameId"));
         self.router_->on_request_paused(params, route ? &*route : nullptr);
       }},
      {"Target.attachedToTarget",
       [](Impl& self, std::string_view session, Element params) { self.on_attached(session, params); }},
      {"Target.detachedFromTarget",
       [](Impl& self, std::string_view, Element params) {
         self.on_detached(std::string(string_at(params, "sessionId")));
       }},
      {"Inspector.detached",
       [](Impl& self, std::string_view session, Element) { self.on_detached(std::string(session)); }},
      {"Runtime.bindingCalled",
       [](Impl& self, std::string_view session, Element params) { self.on_binding_called(session, params); }},
      {"Runtime.executionContextCreated",
       [](Impl& self, std::string_view session, Element params) {
         Element context;
         std::int64_t id = 0;
         if (params["context"].get(context) != simdjson::SUCCESS || context["id"].get(id) != simdjson::SUCCESS) return;
         std::string_view frame_id;
         if (context["auxData"]["frameId"].get(frame_id) != simdjson::SUCCESS) return;
         self.registry_.context_created(std::string(session), id, std::string(frame_id),
                                        std::string(string_at(context, "uniqueId")));
       }},
      {"Runtime.executionContextDestroyed",
       [](Impl& self, std::string_view session, Element params) {
         std::int64_t id = 0;
         if (params["executionContextId"].get(id) == simdjson::SUCCESS) {
           self.registry_.context_destroyed(std::string(session), id);
         }
       }},
      {"Runtime.executionContextsCleared",
       [](Impl& self, std::string_view session, Element) { self.registry_.contexts_cleared(std::string(session)); }},
      {"Page.frameAttached",
       [](Impl& self, std::string_view session, Element params) {
         self.registry_.frame_attached(std::string(session), std::string(string_at(params, "frameId")));
       }},
      {"Page.frameNavigated",
       [](Impl& self, std::string_view session, Element params) { self.on_frame_navigated(session, params); }},
      {"Page.navigatedWithinDocument",
       [](Impl& self, std::string_view, Element params) {
         self.registry_.frame_url_changed(std::string(string_at(params, "frameId")),
                                          std::string(string_at(params, "url")));
       }},
      {"Page.frameDetached",
       [](Impl& self, std::string_view, Element params) {
         if (string_at(params, "reason") == "swap") return;
         std::string frame_id(string_at(params, "frameId"));
         if (self.router_) self.router_->forget_frame(frame_id);
         self.registry_.frame_detached(frame_id);
       }},
      {"Page.loadEventFired", [](Impl& self, std::string_view session, Element) { self.on_load_event_fired(session); }},
      {"Inspector.targetCrashed",
       [](Impl& self, std::string_view session, Element) { self.on_target_crashed(session); }},
  };
  if (auto found = handlers.find(method); found != handlers.end()) found->second(*this, from_session, event_params);
}

void EnginePlatform::Impl::on_load_event_fired(std::string_view session) {
  auto* window = main_window_of_session(session);
  if (window == nullptr || !window->navigated || !window->options->page_load_hook) return;
  const auto* frame = registry_.frame(window->target_id);
  window->options->page_load_hook(PageLoad::finished, frame ? frame->url : std::string());
}

void EnginePlatform::Impl::on_attached(std::string_view parent_session, Element params) {
  std::string session_id(string_at(params, "sessionId"));
  Element info;
  if (session_id.empty() || params["targetInfo"].get(info) != simdjson::SUCCESS) return;
  std::string target_id(string_at(info, "targetId"));
  std::string type(string_at(info, "type"));
  std::string_view url = string_at(info, "url");

  // Without a window of its own the engine's first page is never shown:
  // setting it up would only slow the start of the pages that are.
  const bool unused_first_page = engine_starting_ && options_.headless && type == "page";
  if ((type != "page" && type != "iframe") || url.starts_with("devtools://") || unused_first_page) {
    // Workers and the engine's own pages: let them run, without us. The
    // developer tools are switched off in this program.
    connection_->send(session_id, "Runtime.runIfWaitingForDebugger", "{}");
    if (url.starts_with("devtools://")) {
      connection_->send("", "Target.closeTarget", json::object_of("targetId", target_id));
    } else {
      connection_->send("", "Target.detachFromTarget", json::object_of("sessionId", session_id));
    }
    return;
  }

  // A frame belongs to the web view of its parent; a popup to that of its
  // opener; the page a web view's set-up is creating to that web view.
  std::string owner;
  if (!parent_session.empty()) {
    if (auto* parent = registry_.session(parent_session)) owner = parent->webview;
  }
  if (std::string_view opener = string_at(info, "openerId"); owner.empty() && !opener.empty()) {
    if (auto opener_session = registry_.session_of_target(opener)) owner = registry_.session(*opener_session)->webview;
  }
  if (owner.empty() && parent_session.empty() && type == "page" && !pending_page_owner_.empty()) {
    owner = std::exchange(pending_page_owner_, std::string());
  }
  registry_.add_session(session_id, target_id, type, owner);

  connection_->send(session_id, "Page.enable", "{}");
  connection_->send(session_id, "Runtime.enable", "{}");
  connection_->send(session_id, "Page.addScriptToEvaluateOnNewDocument", json::object_of("source", channel_script()));
  const WebViewOptions* options = options_of(owner);
  if (options != nullptr) {
    for (const auto& script : owner_scripts(*options)) {
      connection_->send(session_id, "Page.addScriptToEvaluateOnNewDocument", json::object_of("source", script));
    }
    apply_settings(session_id, *options);
  }
  connection_->send(session_id, "Runtime.addBinding", json::object_of("name", channel_binding_name));
  connection_->send(session_id, "Target.setAutoAttach",
                    auto_attach_params);
  connection_->send(session_id, "Runtime.runIfWaitingForDebugger", "{}", [this, session_id](const Reply&) {
    if (auto* session = registry_.session(session_id)) session->ready = true;
  });
}

void EnginePlatform::Impl::on_detached(const std::string& session_id) {
  auto* session = registry_.session(session_id);
  if (session == nullptr) return;
  // The user closed the question's window: they chose to wait.
  if (auto* asking = window_of_question(session->target_id)) end_question(*asking, WaitOrReload::wait);
  auto frames = registry_.remove_session(session_id);
  if (router_) {
    for (const auto& frame : frames) router_->forget_frame(frame);
  }
  // A web view's page that went without our asking: its window was closed
  // by the user. The engine cannot keep it open; the host is asked all the
  // same, then told.
  for (auto& [label, window] : windows_) {
    if (window->session_id != session_id) continue;
    std::string window_label = label;
    if (handlers_.on_close_requested) (void)handlers_.on_close_requested(window_label);
    if (!windows_.contains(window_label)) return;  // the host destroyed it
    auto owned = std::move(windows_.at(window_label));
    windows_.erase(window_label);
    stop_bounds_polling(*owned);
    webviews_.erase(owned->webview_label);
    report(window_event(WindowEvent::Kind::destroyed, window_label));
    return;
  }
}

void EnginePlatform::Impl::on_frame_navigated(std::string_view session, Element params) {
  Element frame;
  if (params["frame"].get(frame) != simdjson::SUCCESS) return;
  std::string frame_id(string_at(frame, "id"));
  std::string url(string_at(frame, "url"));
  url += string_at(frame, "urlFragment");
  // The frame's previous document is gone, and with it whatever it was
  // still waiting for.
  if (router_) router_->forget_frame(frame_id);
  registry_.frame_navigated(std::string(session), frame_id, url);
  if (auto* asking = window_of_question(frame_id); asking != nullptr && url.starts_with("data:")) {
    on_question_shown(*asking, std::string(session));
    return;
  }
  auto* window = main_window_of_session(session);
  if (window != nullptr && frame_id == window->target_id) reset_renderer_watch(*window);
  if (window != nullptr && window->navigated && frame_id == window->target_id && window->options->page_load_hook) {
    window->options->page_load_hook(PageLoad::started, url);
  }
}

void EnginePlatform::Impl::on_target_crashed(std::string_view session) {
  // The engine keeps the target, showing its own page for a crash, and
  // reports none of the documents as gone: nothing held for them will ever
  // be fetched, and no answer may reach their contexts' numbers again.
  const std::string session_id(session);
  if (router_) {
    for (const auto& frame : registry_.frames_of_session(session_id)) router_->forget_frame(frame);
  }
  registry_.contexts_cleared(session_id);
  auto* window = main_window_of_session(session);
  if (window != nullptr) reset_renderer_watch(*window);
  if (window != nullptr && window->navigated && !window->webview_closed && window->options->renderer_gone_hook) {
    window->options->renderer_gone_hook();
  }
}

MessageReply EnginePlatform::Impl::reply_to_context(std::string session_id, std::int64_t context_id) {
  // The unique id, unlike the plain one, is never that of a later document;
  // without it (an engine that does not report one) no answer is safer than
  // one in the wrong document.
  std::string unique_id = registry_.unique_id_of_context(session_id, context_id);
  if (unique_id.empty()) return [](const std::string&) {};
  return [loop = loop_handle_, self = this, session_id = std::move(session_id),
          unique_id = std::move(unique_id)](std::string script) {
    // The handle lets nothing through once the layer is gone.
    loop->run_or_post([self, session_id, unique_id, script = std::move(script)] {
      if (!self->connection_) return;
      self->connection_->send_writing(session_id, "Runtime.evaluate", evaluate_params_size(script),
                                      [&](json::Writer& params) {
                                        params.begin_object().key("expression").value(script);
                                        params.key("uniqueContextId").value(unique_id).end_object();
                                      },
                                      [](const Reply&) {});
    });
  };
}

void EnginePlatform::Impl::on_binding_called(std::string_view session, Element params) {
  if (string_at(params, "name") != channel_binding_name) return;
  std::string_view payload = string_at(params, "payload");
  std::int64_t context_id = 0;
  if (payload.empty() || params["executionContextId"].get(context_id) != simdjson::SUCCESS) return;
  const std::string* frame_id = registry_.frame_of_context(session, context_id);
  if (frame_id == nullptr) return;
  const FrameInfo* frame = registry_.frame(*frame_id);
  if (frame == nullptr) return;
  char kind = payload.front();
  std::string_view text = payload.substr(1);

  Window* window = frame->webview.empty() ? nullptr : window_of_webview(frame->webview);
  bool main_frame = window != nullptr && *frame_id == window->target_id;
  switch (kind) {
    case channel_message:
      if (window != nullptr && !window->webview_closed && window->options->web_message_handler) {
        window->options->web_message_handler(frame->url, std::string(text),
                                              reply_to_context(std::string(session), context_id));
      }
      break;
    case channel_close:
      if (main_frame) {
        close_webview(*window);
      } else if (auto* info = registry_.session(session); info != nullptr && info->type == "page" &&
                                                           *frame_id == info->target_id && window == nullptr) {
        // A popup closing itself.
        connection_->send("", "Target.closeTarget", json::object_of("targetId", *frame_id));
      }
      break;
    case channel_focus:
    case channel_blur:
      if (main_frame) {
        report(window_event(kind == channel_focus ? WindowEvent::Kind::focused : WindowEvent::Kind::blurred, window->config.label));
      }
      break;
    default:  // channel_non_string and anything else: dropped
      break;
  }
}

}  // namespace corvanel::window::engine
