// The web view's page and what it brings: the page target made and attached,
// every frame and worker target auto-attached paused, each set up (its
// binding, scripts, settings, request interception) before it runs; and the
// engine's events routed by method.
#include <simdjson.h>

#include <array>
#include <unordered_map>

#include "common/hex.h"
#include "common/json.h"
#include "common/json_writer.h"
#include "page_scripts.h"
#include "system/random.h"
#include "system/wide_text.h"
#include "webview.h"
#include "webview_profile.h"

namespace corvanel::engine_runtime {
namespace {

// Every frame and worker is held before its first script until it is set up.
constexpr std::string_view auto_attach_params = R"({"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true})";

// Gives an empty view both when the key is absent and when its value is not a string, so callers
// test for empty instead of handling an error. The view points into the parsed message: what must
// outlast the event is copied into a std::string, as target_id_ is.
std::string_view string_at(Element element, std::string_view key) {
  std::string_view value;
  if (element[key].get(value) != simdjson::SUCCESS) return {};
  return value;
}

// A name no page guesses: the binding and the delivery symbol are the
// runtime's, not the page's.
std::string random_name(std::string_view prefix) {
  std::array<std::uint8_t, 12> bytes{};
  std::string name(prefix);
  if (!system::fill_random(bytes)) return name + "fallback";
  for (std::uint8_t byte : bytes) {
    // The high half of the byte comes first: 167 gives digits 10 and 7, so "a7". Twelve bytes add
    // 24 characters to the prefix.
    name += hex::lower_digits[byte >> 4];
    name += hex::lower_digits[byte & 15];
  }
  return name;
}

// Picks the source under which set_up_session registers a session for request interception. A type
// without a case of its own counts as a document.
RequestSource source_of(std::string_view type) {
  if (type == "shared_worker") return RequestSource::shared_worker;
  if (type == "service_worker") return RequestSource::service_worker;
  return RequestSource::document;  // pages, frames and dedicated workers, as the SDK counts them
}

}  // namespace

// Builds a call: the script's text must be a function expression, since the argument list is put
// straight after it. Quoting as JSON turns the names and the three payload letters into string
// literals, and the page's script gets the same letters as the C++ side.
std::string webview_script(std::string_view binding_name, std::string_view delivery_name) {
  const auto letter = [](char kind) { return json::quote(std::string_view(&kind, 1)); };
  return std::string(scripts::webview) + "(" + json::quote(binding_name) + ", " + json::quote(delivery_name) +
         ", { message: " + letter(payload_message) + ", close: " + letter(payload_close) +
         ", title: " + letter(payload_title) + " });";
}

// Runs creation as a chain in which each reply sends the next command: a browser context if in
// private, the page target, the attachment to it, then attach_main. Any failed reply ends the
// chain in fail_creation. The callbacks hold their own copy of alive and test it before they touch
// this, because a reply can come after the web view is gone.
void WebView::start() {
  binding_name_ = random_name("__corvanelWebView");
  delivery_name_ = random_name("corvanel.webview.");
  subscription_ = launch_.link->subscribe(
      [this, alive = alive_](std::string_view session, std::string_view method, Element params) {
        if (*alive) on_event(session, method, params);
      });
  auto create_page = [this, alive = alive_] {
    if (!*alive) return;
    json::Writer params;
    params.begin_object().key("url").value("about:blank");
    // browser_context_ is filled only on the private path, so an empty one leaves the page in the
    // browser's default context.
    if (!browser_context_.empty()) params.key("browserContextId").value(browser_context_);
    params.end_object();
    launch_.link->send("", "Target.createTarget", std::move(params).take(), [this, alive](const Reply& reply) {
      if (!*alive) return;
      if (!reply.ok()) return fail_creation(E_FAIL);
      target_id_ = std::string(string_at(reply.result, "targetId"));
      json::Writer attach;
      // With flatten, the target's messages come over the same link marked with their session id,
      // which is what on_event routes by.
      attach.begin_object().key("targetId").value(target_id_).key("flatten").value(true).end_object();
      launch_.link->send("", "Target.attachToTarget", std::move(attach).take(), [this, alive](const Reply& attached) {
        if (!*alive) return;
        if (!attached.ok()) return fail_creation(E_FAIL);
        attach_main(std::string(string_at(attached.result, "sessionId")));
      });
    });
  };
  if (!launch_.in_private) return create_page();
  // InPrivate: a browser context of its own, which keeps nothing on disk.
  launch_.link->send("", "Target.createBrowserContext", "{}", [this, alive = alive_, create_page](const Reply& reply) {
    if (!*alive) return;
    if (!reply.ok()) return fail_creation(E_FAIL);
    // Stored before create_page runs, because create_page reads it to place the target in this
    // context.
    browser_context_ = std::string(string_at(reply.result, "browserContextId"));
    create_page();
  });
}

// Reports a failure only while creation is still open and the host gave a callback. The callback
// is copied into the delayed call, which therefore needs nothing of this object when it runs.
void WebView::fail_creation(HRESULT result) {
  if (created_ || !owner_.created) return;
  auto created = owner_.created;
  raise_later([created, result] { created(result); });
}

void WebView::attach_main(std::string session_id) {
  // Both the main session's id and its entry in sessions_ must be in place before set_up_session:
  // it looks the entry up, and let_run compares with main_session_ to know when creation is
  // complete.
  main_session_ = session_id;
  sessions_[session_id] = Session{.target_id = target_id_, .type = "page", .ready = false, .script_identifiers = {}};
  // Failures and status codes of the top document's own request.
  launch_.link->send(session_id, "Network.enable", R"({"maxTotalBufferSize":0,"maxResourceBufferSize":0})");
  set_up_session(session_id, true);
}

// Sends a new session its whole set-up, and lets it run only when request interception has
// answered. The session must already be in sessions_, or at() throws. Workers skip the document
// part and get only auto-attach and interception.
void WebView::set_up_session(const std::string& session_id, bool main) {
  Session& session = sessions_.at(session_id);
  const bool document = session.type == "page" || session.type == "iframe";
  if (document) {
    launch_.link->send(session_id, "Page.enable", "{}");
    launch_.link->send(session_id, "Runtime.enable", "{}");
    launch_.link->send(session_id, "Runtime.addBinding", json::object_of("name", binding_name_));
    // The runtime's own script comes first of all, then the host's in the
    // order it added them.
    launch_.link->send(session_id, "Page.addScriptToEvaluateOnNewDocument",
                       json::object_of("source", webview_script(binding_name_, delivery_name_)));
    for (const auto& script : document_scripts_) add_document_script(session_id, script);
    apply_settings_to(session_id);
  }
  // What the host chose before the page had a session is kept in these members and sent now.
  if (main) {
    if (viewport_) set_viewport(viewport_->width, viewport_->height, viewport_->zoom);
    if (background_) set_background(*background_);
    if (focused_) set_focused(true);
    if (painting_) {
      // Lowered first so that set_painting(true) starts from the off state and not from a flag
      // that is already up.
      painting_ = false;
      set_painting(true);
    }
  }
  launch_.link->send(session_id, "Target.setAutoAttach", auto_attach_params);
  // The target is resumed from this callback and not right after the call, so its first request
  // cannot slip past interception. The id is captured by value because the parameter is only a
  // reference.
  requests_->attach(session_id, source_of(session.type), [this, alive = alive_, session_id] {
    if (*alive) let_run(session_id);
  });
}

// Resumes the target and marks it ready when the reply comes. The session may have been detached
// in between, so it is looked up again with find and a missing one is ignored.
void WebView::let_run(const std::string& session_id) {
  launch_.link->send(session_id, "Runtime.runIfWaitingForDebugger", "{}",
                     [this, alive = alive_, session_id](const Reply&) {
                       if (!*alive) return;
                       auto found = sessions_.find(session_id);
                       if (found == sessions_.end()) return;
                       found->second.ready = true;
                       // Frames and workers stop here. The main session goes on once: created_
                       // keeps a second reply from reporting creation again.
                       if (session_id != main_session_ || created_) return;
                       created_ = true;
                       if (owner_.created) {
                         auto created = owner_.created;
                         raise_later([created] { created(S_OK); });
                       }
                     });
}

void WebView::apply_settings_to(const std::string& session_id) {
  const SettingValues& values = settings_->values();
  json::Writer disabled;
  // The command's value says whether scripts are disabled, so the setting is inverted: scripts
  // allowed sends false.
  disabled.begin_object().key("value").value(!values.scripts).end_object();
  launch_.link->send(session_id, "Emulation.setScriptExecutionDisabled", std::move(disabled).take());
  launch_.link->send(session_id, "Emulation.setUserAgentOverride",
                     json::object_of("userAgent", system::to_utf8(settings_->user_agent())));
  launch_.link->send(session_id, "Emulation.setEmulatedMedia", color_scheme_media(color_scheme_));
}

// Sends the current settings again to every page and frame session, and does nothing once the web
// view is closed. Workers are left out, as they are in set_up_session.
void WebView::apply_settings() {
  if (closed_) return;
  for (const auto& session_id : document_sessions()) apply_settings_to(session_id);
}

// The scheme is stored first because apply_settings_to reads the member. The other settings are
// sent again along with it.
void WebView::apply_color_scheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme) {
  color_scheme_ = scheme;
  apply_settings();
}

// Must agree with the test in set_up_session: a type counted here but not there would get settings
// without the page's scripts and binding.
bool WebView::is_document_session(const Session& session) const {
  return session.type == "page" || session.type == "iframe";
}

// Returns copies of the ids, so a caller can send commands without iterating over sessions_
// itself.
std::vector<std::string> WebView::document_sessions() const {
  std::vector<std::string> found;
  for (const auto& [id, session] : sessions_) {
    if (is_document_session(session)) found.push_back(id);
  }
  return found;
}

void WebView::on_attached(std::string_view parent_session, Element params) {
  if (!sessions_.contains(std::string(parent_session))) return;
  std::string session_id(string_at(params, "sessionId"));
  Element info;
  if (session_id.empty() || params["targetInfo"].get(info) != simdjson::SUCCESS) return;
  std::string type(string_at(info, "type"));
  const bool known = type == "iframe" || type == "worker" || type == "shared_worker" || type == "service_worker";
  if (!known) {
    // Nothing of the web view's: let it run without us.
    launch_.link->send(session_id, "Runtime.runIfWaitingForDebugger", "{}");
    // Goes to the browser's own session, and after the resume, because the target's session ends
    // with the detaching.
    launch_.link->send("", "Target.detachFromTarget", json::object_of("sessionId", session_id));
    return;
  }
  // Entered before the set-up, which looks it up. Until the entry exists, on_event drops whatever
  // the new session sends.
  sessions_[session_id] = Session{
      .target_id = std::string(string_at(info, "targetId")), .type = type, .ready = false, .script_identifiers = {}};
  set_up_session(session_id, false);
}

void WebView::on_detached(const std::string& session_id) {
  // A detachment can be told on the browser's session and on the parent's. Only the first finds an
  // entry to erase, so requests_ is told once per session.
  if (sessions_.erase(session_id) == 0) return;
  requests_->detach(session_id);
}

void WebView::on_event(std::string_view from_session, std::string_view method, Element event_params) {
  if (closed_) return;
  // The browser's own session: targets, which name theirs.
  if (from_session.empty()) {
    if (method == "Target.targetInfoChanged") on_target_info_changed(event_params);
    if (method == "Target.detachedFromTarget") on_detached(std::string(string_at(event_params, "sessionId")));
    return;
  }
  // Drops late events of sessions already detached and those of targets let go in on_attached.
  if (!sessions_.contains(std::string(from_session))) return;
  using Handler = void (*)(WebView & self, std::string_view session, Element params);
  // Built once, at the first event that gets here. The keys view string literals, which live as
  // long as the program, and the lambdas capture nothing, so they convert to plain function
  // pointers and take the web view as self. A method without an entry is ignored.
  static const std::unordered_map<std::string_view, Handler> handlers = {
      {"Fetch.requestPaused",
       [](WebView& self, std::string_view session, Element params) { self.on_request_paused(session, params); }},
      {"Target.attachedToTarget",
       [](WebView& self, std::string_view session, Element params) { self.on_attached(session, params); }},
      {"Target.detachedFromTarget",
       [](WebView& self, std::string_view, Element params) {
         // The session that ended is named in the parameters; the one the event came on is its
         // parent.
         self.on_detached(std::string(string_at(params, "sessionId")));
       }},
      {"Runtime.bindingCalled",
       [](WebView& self, std::string_view session, Element params) { self.on_binding_called(session, params); }},
      {"Runtime.executionContextCreated",
       [](WebView& self, std::string_view session, Element params) { self.on_context_created(session, params); }},
      {"Runtime.executionContextsCleared",
       [](WebView& self, std::string_view session, Element) { self.on_contexts_cleared(session); }},
      {"Page.frameNavigated",
       [](WebView& self, std::string_view session, Element params) { self.on_frame_navigated(session, params); }},
      {"Page.navigatedWithinDocument", [](WebView& self, std::string_view session,
                                          Element params) { self.on_navigated_within_document(session, params); }},
      {"Page.loadEventFired",
       [](WebView& self, std::string_view session, Element) { self.on_load_event_fired(session); }},
      {"Page.windowOpen", [](WebView& self, std::string_view, Element params) { self.on_window_open(params); }},
      {"Network.loadingFailed",
       [](WebView& self, std::string_view session, Element params) { self.on_loading_failed(session, params); }},
      {"Network.responseReceived",
       [](WebView& self, std::string_view session, Element params) { self.on_response_received(session, params); }},
      {"Inspector.targetCrashed",
       [](WebView& self, std::string_view session, Element) { self.on_target_crashed(session); }},
      {"Page.screencastFrame",
       [](WebView& self, std::string_view session, Element params) {
         if (session != self.main_session_) return;
         // In this event sessionId is the frame's number, an integer, and not the text id of a
         // protocol session.
         std::int64_t frame = 0;
         if (params["sessionId"].get(frame) == simdjson::SUCCESS) {
           // Acknowledged even when painting is off or nobody takes frames, since the engine holds
           // back further frames while earlier ones are unanswered.
           self.send_to_page("Page.screencastFrameAck", json::object_of("sessionId", frame));
         }
         if (self.painting_ && self.owner_.frame) self.owner_.frame(string_at(params, "data"));
       }},
  };
  if (auto found = handlers.find(method); found != handlers.end()) found->second(*this, from_session, event_params);
}

}  // namespace corvanel::engine_runtime
