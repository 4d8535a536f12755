// The host's notes of page-side listeners, in one table behind one lock,
// keyed by web view label and then event name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/events/event_address.h"
#include "common/mutex.h"

namespace corvanel::bridge {

struct EventListenerRecord {
  std::string webview_label;
  // The window that held the web view when it listened: a destroyed window
  // takes its web views' records with it.
  std::string window_label;
  std::string event;
  std::uint32_t id = 0;
  EventAddress target;
};

// Which listener addresses one emission reaches.
class EmitFilter {
 public:
  static EmitFilter everything() { return EmitFilter(Mode::everything, {}); }
  // An emission sent to an address; "Any" reaches everything.
  static EmitFilter to(EventAddress target) { return EmitFilter(Mode::address, std::move(target)); }
  // The window rule: "Any" listeners, and "Window" or "WebviewWindow"
  // listeners with the window's label.
  static EmitFilter to_window(std::string label) {
    return EmitFilter(Mode::window, EventAddress{EventAddress::Kind::window, std::move(label)});
  }

  bool passes(const EventAddress& listener) const;

 private:
  enum class Mode { everything, address, window };
  EmitFilter(Mode mode, EventAddress target) : mode_(mode), target_(std::move(target)) {}

  Mode mode_;
  EventAddress target_;
};

// The listeners of one web view that an emission reaches.
struct EventDelivery {
  std::string webview_label;
  std::vector<std::uint32_t> ids;  // in the order they listened; may be empty
};

class EventListeners {
 public:
  void add(EventListenerRecord record);
  // False when there was no such record.
  bool remove(std::string_view webview_label, std::string_view event, std::uint32_t id);

  // One entry per web view holding at least one record of `event`, even when
  // none of them passes the filter.
  std::vector<EventDelivery> deliveries(std::string_view event, const EmitFilter& filter) const;

  // Whether any web view holds a record of the name.
  bool has_event(std::string_view event) const;

  // Whether a listener keeps a close of this window from happening.
  bool holds_window_open(std::string_view window_label) const;

  // Forget the records of a document that is gone. Return how many went.
  std::size_t drop_webview(std::string_view webview_label);
  std::size_t drop_window(std::string_view window_label);

  std::size_t size() const;

 private:
  using ByEvent = std::map<std::string, std::vector<EventListenerRecord>, std::less<>>;

  mutable Mutex mutex_;
  std::map<std::string, ByEvent, std::less<>> records_ GUARDED_BY(mutex_);
};

}  // namespace corvanel::bridge
