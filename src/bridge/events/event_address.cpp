/*
 * Turns event addresses into JSON and back, and decides whether an emission's address and a
 * listener's address meet. One table of kind names serves both directions. The two writers give
 * the same members, one as a json::Value and one straight into text being built, and both ask
 * has_label whether the label belongs. from_json asks the same, so what they write can be read
 * back.
 */
#include "bridge/events/event_address.h"

#include <array>
#include <utility>

namespace corvanel::bridge {
namespace {

using Kind = EventAddress::Kind;

// A new kind needs a row here, a place in kind_has_label if it carries a label, and its name in
// from_json's error text.
constexpr std::array<std::pair<Kind, std::string_view>, 6> kind_names{{
    {Kind::any, "Any"},
    {Kind::any_label, "AnyLabel"},
    {Kind::app, "App"},
    {Kind::window, "Window"},
    {Kind::webview, "Webview"},
    {Kind::webview_window, "WebviewWindow"},
}};

}  // namespace

std::string_view kind_name(Kind kind) {
  for (const auto& [k, name] : kind_names)
    if (k == kind) return name;
  return "Any";
}

json::Value EventAddress::to_json() const {
  json::Object object{{"kind", json::Value(kind_name(kind))}};
  if (has_label()) object.emplace_back("label", json::Value(label));
  return object;
}

void EventAddress::write_json_to(std::string& out) const {
  out += "{\"kind\":\"";
  out += kind_name(kind);
  out += '"';
  if (has_label()) {
    out += ",\"label\":";
    json::quote_to(out, label);
  }
  out += '}';
}

Result<EventAddress> EventAddress::from_json(const json::Value& value) {
  if (!value.is_object()) return make_error("an event address must be an object with a kind");
  const json::Value* kind_value = value.find("kind");
  if (!kind_value || !kind_value->is_string()) return make_error("an event address needs a kind");
  EventAddress address;
  bool known = false;
  for (const auto& [k, name] : kind_names) {
    if (name == kind_value->as_string()) {
      address.kind = k;
      known = true;
    }
  }
  if (!known)
    return make_error("unknown event address kind " + json::quote(kind_value->as_string()) +
                      ", expected Any, AnyLabel, App, Window, Webview or WebviewWindow");
  // The label stays empty for Any and App, so {"kind":"App","label":"x"} reads as equal to
  // EventAddress::app().
  if (address.has_label()) {
    const json::Value* label = value.find("label");
    if (!label || !label->is_string())
      return make_error("an event address of kind " + std::string(kind_name(address.kind)) + " needs a string label");
    address.label = label->as_string();
  }
  return address;
}

bool address_matches(const EventAddress& emission, const EventAddress& listener) {
  if (emission.kind == Kind::any || listener.kind == Kind::any) return true;
  if (emission.kind == Kind::app || listener.kind == Kind::app) return emission.kind == listener.kind;
  // Both carry a label from here on.
  if (emission.label != listener.label) return false;
  // Webview "main" and WebviewWindow "main" do not meet, while AnyLabel "main" on either side
  // meets both.
  return emission.kind == Kind::any_label || listener.kind == Kind::any_label || emission.kind == listener.kind;
}

}  // namespace corvanel::bridge
