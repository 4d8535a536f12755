/*
 * Turns what happens to windows and web views into events for listeners, and clears records whose
 * page is gone. emit_window_event picks the event name, the payload and the filter by the kind of
 * window event, and send passes them to the router. The payload functions return finished JSON
 * text, because emit_json puts it into scripts as it is. Most state changes go out under the
 * window rule, drag events to an AnyLabel address, and creation notices to everything.
 */
#include "bridge/events/window_events.h"

#include <string>

#include "bridge/events/builtin_events.h"
#include "common/log.h"

namespace corvanel::bridge {
namespace {

using Kind = window::WindowEvent::Kind;

void send(EventRouter& router, std::string_view event, std::string_view payload_json, const EmitFilter& filter) {
  // A failure ends here as a warning, so the callers go on as if the event had been delivered.
  if (auto sent = router.emit_json(event, payload_json, filter); !sent)
    log::record(log::Level::warn, "events", std::string(event) + " not delivered: " + sent.error().message);
}

// Appends instead of returning, so the same text can stand alone in size_payload or nest inside
// scale_change_payload. A size of 800 by 600 gives {"width":800,"height":600}.
void write_size(std::string& out, const window::PhysicalSize& size) {
  out += "{\"width\":" + std::to_string(size.width) + ",\"height\":" + std::to_string(size.height) + "}";
}

}  // namespace

std::string size_payload(const window::PhysicalSize& size) {
  std::string out;
  write_size(out, size);
  return out;
}

std::string position_payload(const window::PhysicalPosition& position) {
  return "{\"x\":" + std::to_string(position.x) + ",\"y\":" + std::to_string(position.y) + "}";
}

std::string scale_change_payload(double scale_factor, const window::PhysicalSize& size) {
  std::string out = "{\"scaleFactor\":";
  // The JSON writer is used because std::to_string would give a fixed six decimals, 1.500000 for
  // 1.5.
  json::write_to(out, json::Value(scale_factor));
  out += ",\"size\":";
  write_size(out, size);
  out += '}';
  return out;
}

std::string drag_payload(const std::vector<std::string>& paths, const window::PhysicalPosition& position) {
  std::string out = "{";
  // No paths means the member is left out, not set to null.
  if (!paths.empty()) {
    out += "\"paths\":[";
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (i) out += ',';
      // Paths may hold backslashes or quotes, which have to be escaped to stay valid JSON.
      json::quote_to(out, paths[i]);
    }
    // The comma belongs to this branch, so without paths the object starts directly with position.
    out += "],";
  }
  out += "\"position\":{\"x\":";
  json::write_to(out, json::Value(static_cast<double>(position.x)));
  out += ",\"y\":";
  json::write_to(out, json::Value(static_cast<double>(position.y)));
  out += "}}";
  return out;
}

// The inner quotes are part of the payload, which has to be a JSON string. A theme other than dark
// is sent as light.
std::string theme_payload(Theme theme) { return theme == Theme::dark ? "\"dark\"" : "\"light\""; }

std::string label_payload(std::string_view label) { return "{\"label\":" + json::quote(label) + "}"; }

void emit_window_event(EventRouter& router, const window::WindowEvent& event) {
  const auto window_rule = [&] { return EmitFilter::to_window(event.window_label); };
  // The drag events reach the window's label as an "AnyLabel" address: the
  // window's content is one web view of the same label.
  const auto any_label = [&] { return EmitFilter::to(EventAddress::any_label(event.window_label)); };
  switch (event.kind) {
    case Kind::resized:
      send(router, builtin_event::resize, size_payload(event.size), window_rule());
      break;
    case Kind::moved:
      send(router, builtin_event::move, position_payload(event.position), window_rule());
      break;
    case Kind::focused:
      send(router, builtin_event::focus, "null", window_rule());
      break;
    case Kind::blurred:
      send(router, builtin_event::blur, "null", window_rule());
      break;
    case Kind::scale_changed:
      send(router, builtin_event::scale_change, scale_change_payload(event.scale_factor, event.size), window_rule());
      break;
    case Kind::theme_changed:
      send(router, builtin_event::theme_changed, theme_payload(event.theme), window_rule());
      break;
    case Kind::destroyed:
      // The window's web views went with it: their records go first, so the
      // event reaches whoever is left instead of stopping at a dead web view.
      router.forget_window(event.window_label);
      // Records made from the destroyed window are gone by now, so this reaches host listeners and
      // pages in other windows that listen at this window's address or at Any.
      send(router, builtin_event::destroyed, "null", window_rule());
      break;
    case Kind::webview_closed:
      // Without a web view label of its own the event means the web view named like its window. No
      // event is sent to listeners for this kind.
      router.forget_webview(event.webview_label.empty() ? event.window_label : event.webview_label);
      break;
    case Kind::drag_enter:
      send(router, builtin_event::drag_enter, drag_payload(event.paths, event.position), any_label());
      break;
    case Kind::drag_over:
      // The paths are left out while hovering, even if the event carries some; a page gets them on
      // enter and drop.
      send(router, builtin_event::drag_over, drag_payload({}, event.position), any_label());
      break;
    case Kind::drag_drop:
      send(router, builtin_event::drag_drop, drag_payload(event.paths, event.position), any_label());
      break;
    case Kind::drag_leave:
      send(router, builtin_event::drag_leave, "null", any_label());
      break;
  }
}

void emit_window_created(EventRouter& router, std::string_view window_label) {
  // Everything means that a listener at Window "main" also hears that a window "settings" was
  // created.
  send(router, builtin_event::window_created, label_payload(window_label), EmitFilter::everything());
}

void emit_webview_created(EventRouter& router, std::string_view webview_label) {
  send(router, builtin_event::webview_created, label_payload(webview_label), EmitFilter::everything());
}

void on_page_load_started(EventRouter& router, std::string_view webview_label) {
  // This drops all records under the label, so it has to run before the new document starts to
  // listen, or its listeners would be forgotten too.
  router.forget_webview(webview_label);
}

}  // namespace corvanel::bridge
