/*
 * Registers listeners and carries emissions to them, in the host and in pages. A page listener
 * exists twice, as an entry a script makes in the page and as a record in records_; host listeners
 * live in host_listeners_. The emit functions meet in emit_json, which checks the name, serves the
 * host listeners and then runs one script per web view. Changes to either set lead to
 * interest_may_have_changed, which tells a watcher when the answer flips. It takes the records'
 * lock and host_mutex_ in turn while holding interest_mutex_, so it must be called with none of
 * them held.
 */
#include "bridge/events/event_router.h"

#include <algorithm>
#include <utility>

#include "bridge/events/builtin_events.h"
#include "bridge/events/event_name.h"
#include "bridge/events/event_scripts.h"
#include "bridge/events/listener_id.h"
#include "common/log.h"

namespace corvanel::bridge {

Result<std::uint32_t> EventRouter::listen(const WebViewRef& webview, std::string event, EventAddress target,
                                          std::uint32_t handler) {
  // The id is used up even when the script cannot be handed over, so the ids in use may have gaps.
  const std::uint32_t id = next_listener_id();
  // The script is built before event and target are moved into the record.
  if (auto handed = run_script_(webview.webview_label, listen_script(event, id, target, handler)); !handed)
    return std::move(handed).error();
  records_.add({webview.webview_label, webview.window_label, std::move(event), id, std::move(target)});
  interest_may_have_changed();
  return id;
}

Result<void> EventRouter::unlisten(const std::string& webview_label, std::string_view event, std::uint32_t id) {
  // On failure the record stays in the table until forget_webview or forget_window drops it.
  if (auto handed = run_script_(webview_label, unlisten_script(event, id)); !handed) return handed;
  if (records_.remove(webview_label, event, id)) interest_may_have_changed();
  return {};
}

std::uint32_t EventRouter::listen_host(std::string event, EventAddress target, HostEventHandler handler) {
  const std::uint32_t id = next_listener_id();
  {
    MutexLock lock(host_mutex_);
    // The handler is shared so that an emission already under way can still call it after the
    // listener is removed.
    host_listeners_[std::move(event)].push_back(
        {id, std::move(target), std::make_shared<const HostEventHandler>(std::move(handler))});
  }
  interest_may_have_changed();
  return id;
}

void EventRouter::unlisten_host(std::uint32_t id) {
  {
    MutexLock lock(host_mutex_);
    auto entry = host_listeners_.begin();
    for (; entry != host_listeners_.end(); ++entry) {
      if (std::erase_if(entry->second, [&](const HostListener& l) { return l.id == id; }) > 0) break;
    }
    // An id belongs to one listener, so the search stopped at the first list that lost something.
    // Reaching the end means nothing was removed and interest is unchanged.
    if (entry == host_listeners_.end()) return;
    if (entry->second.empty()) host_listeners_.erase(entry);
  }
  interest_may_have_changed();
}

bool EventRouter::host_listens(std::string_view event) {
  MutexLock lock(host_mutex_);
  return host_listeners_.contains(event);
}

void EventRouter::watch_interest(std::vector<std::string> events, std::function<void(bool listened)> on_change) {
  {
    MutexLock lock(interest_mutex_);
    watched_events_ = std::move(events);
    on_interest_change_ = std::move(on_change);
    // Starting from false makes the call below report true at once if someone already listens, and
    // nothing otherwise.
    interested_ = false;
  }
  interest_may_have_changed();
}

void EventRouter::interest_may_have_changed() {
  // Held across the callback so that two threads cannot report their
  // answers in the wrong order.
  MutexLock lock(interest_mutex_);
  if (!on_interest_change_) return;
  bool interested = false;
  for (const auto& event : watched_events_) {
    if (records_.has_event(event) || host_listens(event)) {
      interested = true;
      break;
    }
  }
  // Only a flip is reported: if two listeners come and then both go, the watcher hears true at the
  // first arrival and false at the last departure.
  if (interested == interested_) return;
  interested_ = interested;
  on_interest_change_(interested);
}

Result<void> EventRouter::emit(std::string_view event, const json::Value& payload) {
  return emit_json(event, json::write(payload), EmitFilter::everything());
}

Result<void> EventRouter::emit_to(const EventAddress& target, std::string_view event, const json::Value& payload) {
  return emit_json(event, json::write(payload), EmitFilter::to(target));
}

Result<void> EventRouter::emit_to_window(std::string_view window_label, std::string_view event,
                                         const json::Value& payload) {
  return emit_json(event, json::write(payload), EmitFilter::to_window(std::string(window_label)));
}

void EventRouter::serve_host_listeners(std::string_view event, std::string_view payload_json,
                                       const EmitFilter& filter) {
  // A copy of the listeners as they stand now: one removed by an earlier handler in this emission
  // is still called, and one added has to wait for the next.
  std::vector<std::pair<std::uint32_t, std::shared_ptr<const HostEventHandler>>> reached;
  {
    MutexLock lock(host_mutex_);
    auto entry = host_listeners_.find(event);
    if (entry == host_listeners_.end()) return;
    for (const auto& listener : entry->second)
      if (filter.passes(listener.target)) reached.emplace_back(listener.id, listener.handler);
  }
  // Outside the lock: a handler may listen, unlisten or emit in turn.
  for (const auto& [id, handler] : reached) (*handler)(HostEvent{event, payload_json, id});
}

Result<void> EventRouter::emit_json(std::string_view event, std::string_view payload_json, const EmitFilter& filter) {
  if (!is_valid_event_name(event)) return invalid_event_name_error(event);
  serve_host_listeners(event, payload_json, filter);
  std::string script;
  // The table is read once, after the host handlers have returned, so changes they made to page
  // listeners count. Its lock is free again while the scripts run.
  for (const auto& delivery : records_.deliveries(event, filter)) {
    script.clear();
    emit_script_to(script, event, payload_json, delivery.ids);
    if (auto handed = run_script_(delivery.webview_label, script); !handed) return handed;
  }
  return {};
}

bool EventRouter::on_close_requested(const std::string& window_label) {
  // Read before the emission, so that handlers which change the listeners while it runs cannot
  // alter the answer.
  const bool held_open = records_.holds_window_open(window_label);
  if (auto sent = emit_json(builtin_event::close_requested, "null", EmitFilter::to_window(window_label)); !sent)
    log::record(log::Level::warn, "events", "bridge://close-requested not delivered: " + sent.error().message);
  return !held_open;
}

void EventRouter::forget_webview(std::string_view webview_label) {
  if (records_.drop_webview(webview_label) > 0) interest_may_have_changed();
}

void EventRouter::forget_window(std::string_view window_label) {
  if (records_.drop_window(window_label) > 0) interest_may_have_changed();
}

}  // namespace corvanel::bridge
