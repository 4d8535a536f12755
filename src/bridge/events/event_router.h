// Events between the host and its pages: page-side listeners noted in the
// record table, host-side listeners, and emission to both.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/events/event_address.h"
#include "bridge/events/event_listeners.h"
#include "bridge/invoke.h"
#include "common/json.h"
#include "common/mutex.h"
#include "common/result.h"

namespace corvanel::bridge {

// Hands a script to a web view's current document. Fails only when the web
// view is gone. Called on the thread that listens or emits.
using WebViewScriptRunner = std::function<Result<void>(const std::string& webview_label, const std::string& script)>;

// An event as a host-side listener sees it.
struct HostEvent {
  std::string_view event;
  std::string_view payload_json;
  std::uint32_t id = 0;
};
using HostEventHandler = std::function<void(const HostEvent&)>;

class EventRouter {
 public:
  explicit EventRouter(WebViewScriptRunner run_script) : run_script_(std::move(run_script)) {}
  EventRouter(const EventRouter&) = delete;
  EventRouter& operator=(const EventRouter&) = delete;

  // A page listener in the web view the call came from. The name must
  // already have passed the rule. Fails, noting nothing, when the web view
  // is gone.
  Result<std::uint32_t> listen(const WebViewRef& webview, std::string event, EventAddress target,
                               std::uint32_t handler);
  // Unlistening an id that does not exist changes nothing and succeeds.
  Result<void> unlisten(const std::string& webview_label, std::string_view event, std::uint32_t id);

  // A listener in the host itself; its handler runs on the emitting thread
  // and may listen, unlisten and emit.
  std::uint32_t listen_host(std::string event, EventAddress target, HostEventHandler handler);
  void unlisten_host(std::uint32_t id);

  // The host-side emit operations. The name is checked; a missing payload is
  // null. When a script cannot be handed to a web view the emission stops
  // there with that failure.
  Result<void> emit(std::string_view event, const json::Value& payload = nullptr);
  Result<void> emit_to(const EventAddress& target, std::string_view event, const json::Value& payload = nullptr);
  Result<void> emit_to_window(std::string_view window_label, std::string_view event,
                              const json::Value& payload = nullptr);
  // The common road, with the payload already written as JSON.
  Result<void> emit_json(std::string_view event, std::string_view payload_json, const EmitFilter& filter);

  // A user asked to close a window: true lets it close. A page listener for
  // the close request at the window's own address keeps it open; the event
  // goes out either way.
  bool on_close_requested(const std::string& window_label);

  // The document of a web view was replaced or closed, or a window went with
  // its web views: their page listeners are gone, so are the records.
  void forget_webview(std::string_view webview_label);
  void forget_window(std::string_view window_label);

  // Tells `on_change` whether anyone, page or host, listens for any of
  // `events`, each time that answer changes (starting from false). A
  // platform that has to poll for an event uses it to poll only while it
  // matters. Set once, before listeners come; `on_change` must not call
  // back into the router.
  void watch_interest(std::vector<std::string> events, std::function<void(bool listened)> on_change);

  const EventListeners& records() const { return records_; }

 private:
  struct HostListener {
    std::uint32_t id;
    EventAddress target;
    std::shared_ptr<const HostEventHandler> handler;
  };

  bool host_listens(std::string_view event);
  void interest_may_have_changed();
  void serve_host_listeners(std::string_view event, std::string_view payload_json, const EmitFilter& filter);

  WebViewScriptRunner run_script_;
  EventListeners records_;

  Mutex host_mutex_;
  std::map<std::string, std::vector<HostListener>, std::less<>> host_listeners_ GUARDED_BY(host_mutex_);

  Mutex interest_mutex_;
  std::vector<std::string> watched_events_ GUARDED_BY(interest_mutex_);
  std::function<void(bool)> on_interest_change_ GUARDED_BY(interest_mutex_);
  bool interested_ GUARDED_BY(interest_mutex_) = false;
};

}  // namespace corvanel::bridge
