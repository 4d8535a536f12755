// The names of the events the host emits about its windows and web views.
#pragma once

#include <string_view>

namespace corvanel::bridge::builtin_event {

// A page listens by the text and not by the constant's name. Changing a text cuts off pages that
// still use the old one, while renaming a constant affects only host code.
inline constexpr std::string_view resize = "bridge://resize";
inline constexpr std::string_view move = "bridge://move";
inline constexpr std::string_view close_requested = "bridge://close-requested";
inline constexpr std::string_view destroyed = "bridge://destroyed";
inline constexpr std::string_view focus = "bridge://focus";
inline constexpr std::string_view blur = "bridge://blur";
inline constexpr std::string_view scale_change = "bridge://scale-change";
inline constexpr std::string_view drag_enter = "bridge://drag-enter";
inline constexpr std::string_view drag_over = "bridge://drag-over";
inline constexpr std::string_view drag_drop = "bridge://drag-drop";
inline constexpr std::string_view drag_leave = "bridge://drag-leave";
inline constexpr std::string_view theme_changed = "bridge://theme-changed";
inline constexpr std::string_view window_created = "bridge://window-created";
inline constexpr std::string_view webview_created = "bridge://webview-created";

}  // namespace corvanel::bridge::builtin_event
