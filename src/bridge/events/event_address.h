// Where an event listener listens, or where an emission is sent.
#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace corvanel::bridge {

struct EventAddress {
  enum class Kind { any, any_label, app, window, webview, webview_window };

  Kind kind = Kind::any;
  std::string label;  // only for any_label, window, webview and webview_window

  static EventAddress any() { return {}; }
  static EventAddress app() { return {Kind::app, {}}; }
  static EventAddress any_label(std::string label) { return {Kind::any_label, std::move(label)}; }
  static EventAddress window(std::string label) { return {Kind::window, std::move(label)}; }
  static EventAddress webview(std::string label) { return {Kind::webview, std::move(label)}; }
  static EventAddress webview_window(std::string label) { return {Kind::webview_window, std::move(label)}; }

  bool has_label() const { return kind_has_label(kind); }
  static bool kind_has_label(Kind kind) {
    return kind == Kind::any_label || kind == Kind::window || kind == Kind::webview || kind == Kind::webview_window;
  }

  // {"kind":"Window","label":"main"}; the label only for the kinds that have one.
  json::Value to_json() const;
  void write_json_to(std::string& out) const;
  // Accepts the object form above. Members beside those are ignored, as is a
  // label on a kind without one.
  static Result<EventAddress> from_json(const json::Value& value);

  friend bool operator==(const EventAddress&, const EventAddress&) = default;
};

std::string_view kind_name(EventAddress::Kind kind);

// Whether an emission sent to `emission` reaches a listener at `listener`.
bool address_matches(const EventAddress& emission, const EventAddress& listener);

}  // namespace corvanel::bridge
