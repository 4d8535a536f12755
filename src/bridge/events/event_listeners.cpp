/*
 * Keeps a table of which page listener waits for which event, and works out whom an emission
 * reaches. Records sit under their web view's label and then the event name, in the order they
 * were added. Removal also erases the lists and maps it empties, so has_event can go by the
 * presence of a key. The table's methods take its one lock and hand back plain values or copies,
 * so callers can run scripts after it is released.
 */
#include "bridge/events/event_listeners.h"

#include <algorithm>

#include "bridge/events/builtin_events.h"

namespace corvanel::bridge {

bool EmitFilter::passes(const EventAddress& listener) const {
  switch (mode_) {
    case Mode::everything:
      return true;
    case Mode::address:
      return address_matches(target_, listener);
    // Unlike an emission to a Window address, this passes WebviewWindow listeners and refuses
    // AnyLabel ones: for window "main", Window "main" and WebviewWindow "main" pass, AnyLabel
    // "main" does not.
    case Mode::window:
      return listener.kind == EventAddress::Kind::any ||
             ((listener.kind == EventAddress::Kind::window || listener.kind == EventAddress::Kind::webview_window) &&
              listener.label == target_.label);
  }
  return false;
}

void EventListeners::add(EventListenerRecord record) {
  MutexLock lock(mutex_);
  // The record's strings are read as keys before the record itself is moved into the list.
  auto& by_event = records_[record.webview_label];
  auto found = by_event.find(record.event);
  if (found == by_event.end()) found = by_event.emplace(record.event, std::vector<EventListenerRecord>{}).first;
  found->second.push_back(std::move(record));
}

bool EventListeners::remove(std::string_view webview_label, std::string_view event, std::uint32_t id) {
  MutexLock lock(mutex_);
  auto webview = records_.find(webview_label);
  if (webview == records_.end()) return false;
  auto entry = webview->second.find(event);
  if (entry == webview->second.end()) return false;
  const auto removed = std::erase_if(entry->second, [&](const EventListenerRecord& r) { return r.id == id; });
  // The event's entry goes first, since the next test asks whether that left the web view with
  // nothing.
  if (entry->second.empty()) webview->second.erase(entry);
  if (webview->second.empty()) records_.erase(webview);
  return removed > 0;
}

std::vector<EventDelivery> EventListeners::deliveries(std::string_view event, const EmitFilter& filter) const {
  std::vector<EventDelivery> result;
  MutexLock lock(mutex_);
  for (const auto& [webview_label, by_event] : records_) {
    auto entry = by_event.find(event);
    if (entry == by_event.end()) continue;
    EventDelivery delivery{webview_label, {}};
    delivery.ids.reserve(entry->second.size());
    for (const auto& record : entry->second)
      if (filter.passes(record.target)) delivery.ids.push_back(record.id);
    // Added even with no ids, in which case the emit script still runs in that web view with an
    // empty list.
    result.push_back(std::move(delivery));
  }
  return result;
}

bool EventListeners::has_event(std::string_view event) const {
  MutexLock lock(mutex_);
  for (const auto& [webview_label, by_event] : records_)
    if (by_event.contains(event)) return true;
  return false;
}

bool EventListeners::holds_window_open(std::string_view window_label) const {
  MutexLock lock(mutex_);
  for (const auto& [webview_label, by_event] : records_) {
    auto entry = by_event.find(builtin_event::close_requested);
    if (entry == by_event.end()) continue;
    for (const auto& record : entry->second) {
      // What counts is the address listened at, not the web view the listener lives in. An Any
      // listener hears the close request but does not hold the window open.
      const auto kind = record.target.kind;
      if ((kind == EventAddress::Kind::window || kind == EventAddress::Kind::webview_window) &&
          record.target.label == window_label)
        return true;
    }
  }
  return false;
}

std::size_t EventListeners::drop_webview(std::string_view webview_label) {
  MutexLock lock(mutex_);
  auto webview = records_.find(webview_label);
  if (webview == records_.end()) return 0;
  std::size_t count = 0;
  // Counted before the erase, because the router compares the count with zero to decide whether
  // interest may have changed.
  for (const auto& [event, records] : webview->second) count += records.size();
  records_.erase(webview);
  return count;
}

std::size_t EventListeners::drop_window(std::string_view window_label) {
  MutexLock lock(mutex_);
  std::size_t count = 0;
  for (auto webview = records_.begin(); webview != records_.end();) {
    // Each record keeps the window of its own listen call, so records of one web view can name
    // different windows and have to be checked one by one.
    for (auto entry = webview->second.begin(); entry != webview->second.end();) {
      count += std::erase_if(entry->second,
                             [&](const EventListenerRecord& r) { return r.window_label == window_label; });
      // erase returns the next position, so the loop does not step on from a removed entry.
      entry = entry->second.empty() ? webview->second.erase(entry) : std::next(entry);
    }
    webview = webview->second.empty() ? records_.erase(webview) : std::next(webview);
  }
  return count;
}

std::size_t EventListeners::size() const {
  MutexLock lock(mutex_);
  std::size_t count = 0;
  for (const auto& [label, by_event] : records_)
    for (const auto& [event, records] : by_event) count += records.size();
  return count;
}

}  // namespace corvanel::bridge
