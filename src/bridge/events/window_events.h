// The built-in events: what the platform layer reports about windows and
// web views, turned into events for pages and host listeners.
#pragma once

#include <string_view>

#include "bridge/events/event_router.h"
#include "window/platform.h"

namespace corvanel::bridge {

// Emits the event of one platform report and forgets the records of web
// views that went away with it. Failures to deliver are logged: nobody
// asked for these events, so nobody is waiting for an answer.
void emit_window_event(EventRouter& router, const window::WindowEvent& event);

void emit_window_created(EventRouter& router, std::string_view window_label);
void emit_webview_created(EventRouter& router, std::string_view webview_label);

// The document of a web view started to be replaced by a new one.
void on_page_load_started(EventRouter& router, std::string_view webview_label);

// Payloads, as JSON text.
std::string size_payload(const window::PhysicalSize& size);
std::string position_payload(const window::PhysicalPosition& position);
std::string scale_change_payload(double scale_factor, const window::PhysicalSize& size);
std::string drag_payload(const std::vector<std::string>& paths, const window::PhysicalPosition& position);
std::string theme_payload(Theme theme);
std::string label_payload(std::string_view label);

}  // namespace corvanel::bridge
