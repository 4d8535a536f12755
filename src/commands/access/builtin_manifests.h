// The permission manifests compiled into the executable, as constant data.
//
// Every command of a manifest has exactly two rules, "allow-" and "deny-"
// followed by the command in kebab-case; those rules are implied by the
// command list and never written out. Rules that carry a scope are listed
// separately. The table of allowed commands is derived from these manifests
// and the grant below when the program is compiled (grant_expansion.h).
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace corvanel::commands::builtin {

// A rule that allows and denies no command and only carries scope values
// (JSON texts).
struct ScopedRuleSource {
  // The bare name, without the manifest's key, by which a group lists the rule, as opener_default
  // does with "allow-default-urls".
  std::string_view identifier;
  // Each text must be exactly one JSON value: parse_builtin_json joins the texts into one array
  // and compares the item count with the number of texts.
  std::span<const std::string_view> scope_allow;
  std::span<const std::string_view> scope_deny;
};

// A further named group. The manifests below have none; each passes an empty list here and is
// granted through its default group.
struct GroupSource {
  std::string_view identifier;
  std::span<const std::string_view> permissions;
};

// The spans own nothing. The rows below point into the constexpr arrays of data, which last as
// long as the program; a temporary array would leave them dangling.
struct ManifestSource {
  // The leading part of a permission reference: "core:app:default" means the group "default" of
  // the manifest "core:app".
  std::string_view key;
  // Bare names in snake case. Their order is free, since the compiled command index sorts the full
  // names itself.
  std::span<const std::string_view> commands;
  std::span<const ScopedRuleSource> scoped_rules;
  // The group named "default".
  std::span<const std::string_view> default_group;
  std::span<const GroupSource> groups;
};

// What the main window is granted: permission references, for local pages,
// in windows whose label matches one of the patterns.
struct GrantSource {
  std::span<const std::string_view> permissions;
  // Label patterns, compiled by grant_entry at start-up; one that does not compile fails the whole
  // access list.
  std::span<const std::string_view> windows;
  std::span<const std::string_view> webviews;
};

namespace data {
using namespace std::string_view_literals;

// Stands for an empty list wherever a row has no commands, no denied scope values or no web-view
// patterns.
inline constexpr std::array<std::string_view, 0> none{};

// Full references, because they lead into other manifests: "core" has no commands of its own. A
// new "core:" manifest must be added here too, or "core:default" will not reach it. The sv suffix
// makes the array deduce std::string_view; plain literals would give const char pointers, which do
// not convert to these spans.
inline constexpr std::array core_default{
    "core:path:default"sv, "core:event:default"sv, "core:window:default"sv,
    "core:webview:default"sv, "core:app:default"sv, "core:image:default"sv,
    "core:resources:default"sv, "core:menu:default"sv, "core:tray:default"sv,
};

inline constexpr std::array app_commands{
    "app_hide"sv, "app_show"sv, "default_window_icon"sv, "fetch_data_store_identifiers"sv,
    "identifier"sv, "name"sv, "remove_data_store"sv, "set_app_theme"sv,
    "set_dock_visibility"sv, "bridge_version"sv, "version"sv,
};
// Each name is a command with its underscores turned into hyphens, so "allow-bridge-version"
// stands for bridge_version. Only four of the eleven commands are listed; the others, such as
// app_hide and set_app_theme, are not granted by this group.
inline constexpr std::array app_default{
    "allow-version"sv, "allow-name"sv, "allow-bridge-version"sv, "allow-identifier"sv,
};

inline constexpr std::array event_commands{"emit"sv, "emit_to"sv, "listen"sv, "unlisten"sv};
inline constexpr std::array event_default{
    "allow-listen"sv, "allow-unlisten"sv, "allow-emit"sv, "allow-emit-to"sv,
};

inline constexpr std::array image_commands{"from_bytes"sv, "from_path"sv, "new"sv, "rgba"sv, "size"sv};
inline constexpr std::array image_default{
    "allow-new"sv, "allow-from-bytes"sv, "allow-from-path"sv, "allow-rgba"sv, "allow-size"sv,
};

inline constexpr std::array menu_commands{
    "append"sv, "create_default"sv, "get"sv, "insert"sv, "is_checked"sv, "is_enabled"sv,
    "items"sv, "new"sv, "popup"sv, "prepend"sv, "remove"sv, "remove_at"sv,
    "set_accelerator"sv, "set_as_app_menu"sv, "set_as_help_menu_for_nsapp"sv,
    "set_as_window_menu"sv, "set_as_windows_menu_for_nsapp"sv, "set_checked"sv,
    "set_enabled"sv, "set_icon"sv, "set_text"sv, "text"sv,
};
// Covers all 22 menu commands, so a command added above needs its "allow-" name here as well
// before the default grant includes it.
inline constexpr std::array menu_default{
    "allow-new"sv, "allow-append"sv, "allow-prepend"sv, "allow-insert"sv, "allow-remove"sv,
    "allow-remove-at"sv, "allow-items"sv, "allow-get"sv, "allow-popup"sv,
    "allow-create-default"sv, "allow-set-as-app-menu"sv, "allow-set-as-window-menu"sv,
    "allow-text"sv, "allow-set-text"sv, "allow-is-enabled"sv, "allow-set-enabled"sv,
    "allow-set-accelerator"sv, "allow-set-as-windows-menu-for-nsapp"sv,
    "allow-set-as-help-menu-for-nsapp"sv, "allow-is-checked"sv, "allow-set-checked"sv,
    "allow-set-icon"sv,
};

inline constexpr std::array path_commands{
    "basename"sv, "dirname"sv, "extname"sv, "is_absolute"sv, "join"sv, "normalize"sv,
    "resolve"sv, "resolve_directory"sv,
};
inline constexpr std::array path_default{
    "allow-resolve-directory"sv, "allow-resolve"sv, "allow-normalize"sv, "allow-join"sv,
    "allow-dirname"sv, "allow-extname"sv, "allow-basename"sv, "allow-is-absolute"sv,
};

// The window manifest has a "close" too. The two stay apart by manifest key: the default group
// below grants closing a resource, while window_default leaves out "allow-close".
inline constexpr std::array resources_commands{"close"sv};
inline constexpr std::array resources_default{"allow-close"sv};

inline constexpr std::array tray_commands{
    "get_by_id"sv, "new"sv, "remove_by_id"sv, "set_icon"sv, "set_icon_as_template"sv,
    "set_menu"sv, "set_show_menu_on_left_click"sv, "set_temp_dir_path"sv, "set_title"sv,
    "set_tooltip"sv, "set_visible"sv,
};
inline constexpr std::array tray_default{
    "allow-new"sv, "allow-get-by-id"sv, "allow-remove-by-id"sv, "allow-set-icon"sv,
    "allow-set-menu"sv, "allow-set-tooltip"sv, "allow-set-title"sv, "allow-set-visible"sv,
    "allow-set-temp-dir-path"sv, "allow-set-icon-as-template"sv,
    "allow-set-show-menu-on-left-click"sv,
};

inline constexpr std::array webview_commands{
    "clear_all_browsing_data"sv, "create_webview"sv, "create_webview_window"sv,
    "get_all_webviews"sv, "internal_toggle_devtools"sv, "print"sv, "reparent"sv,
    "set_webview_background_color"sv, "set_webview_focus"sv, "set_webview_position"sv,
    "set_webview_size"sv, "set_webview_zoom"sv, "webview_close"sv, "webview_hide"sv,
    "webview_position"sv, "webview_show"sv, "webview_size"sv,
};
// Three queries and the devtools toggle. Commands that create, close, move or reparent a web view
// stay outside the default grant.
inline constexpr std::array webview_default{
    "allow-get-all-webviews"sv, "allow-webview-position"sv, "allow-webview-size"sv,
    "allow-internal-toggle-devtools"sv,
};

inline constexpr std::array window_commands{
    "available_monitors"sv, "center"sv, "close"sv, "create"sv, "current_monitor"sv,
    "cursor_position"sv, "destroy"sv, "get_all_windows"sv, "hide"sv, "inner_position"sv,
    "inner_size"sv, "internal_toggle_maximize"sv, "is_always_on_top"sv, "is_closable"sv,
    "is_decorated"sv, "is_enabled"sv, "is_focused"sv, "is_fullscreen"sv, "is_maximizable"sv,
    "is_maximized"sv, "is_minimizable"sv, "is_minimized"sv, "is_resizable"sv, "is_visible"sv,
    "maximize"sv, "minimize"sv, "monitor_from_point"sv, "outer_position"sv, "outer_size"sv,
    "primary_monitor"sv, "request_user_attention"sv, "scale_factor"sv,
    "set_always_on_bottom"sv, "set_always_on_top"sv, "set_background_color"sv,
    "set_badge_count"sv, "set_badge_label"sv, "set_closable"sv, "set_content_protected"sv,
    "set_cursor_grab"sv, "set_cursor_icon"sv, "set_cursor_position"sv, "set_cursor_visible"sv,
    "set_decorations"sv, "set_effects"sv, "set_enabled"sv, "set_focus"sv, "set_fullscreen"sv,
    "set_icon"sv, "set_ignore_cursor_events"sv, "set_max_size"sv, "set_maximizable"sv,
    "set_min_size"sv, "set_minimizable"sv, "set_overlay_icon"sv, "set_position"sv,
    "set_progress_bar"sv, "set_resizable"sv, "set_shadow"sv, "set_size"sv,
    "set_size_constraints"sv, "set_skip_taskbar"sv, "set_theme"sv, "set_title"sv,
    "set_title_bar_style"sv, "set_visible_on_all_workspaces"sv, "show"sv, "start_dragging"sv,
    "start_resize_dragging"sv, "theme"sv, "title"sv, "toggle_maximize"sv, "unmaximize"sv,
    "unminimize"sv,
};
// Queries only, apart from "allow-internal-toggle-maximize". Commands that change a window, such
// as set_title, close or start_dragging, are refused to a page that holds just this group.
inline constexpr std::array window_default{
    "allow-get-all-windows"sv, "allow-scale-factor"sv, "allow-inner-position"sv,
    "allow-outer-position"sv, "allow-inner-size"sv, "allow-outer-size"sv,
    "allow-is-fullscreen"sv, "allow-is-minimized"sv, "allow-is-maximized"sv,
    "allow-is-focused"sv, "allow-is-decorated"sv, "allow-is-resizable"sv,
    "allow-is-maximizable"sv, "allow-is-minimizable"sv, "allow-is-closable"sv,
    "allow-is-visible"sv, "allow-is-enabled"sv, "allow-title"sv, "allow-current-monitor"sv,
    "allow-primary-monitor"sv, "allow-monitor-from-point"sv, "allow-available-monitors"sv,
    "allow-cursor-position"sv, "allow-theme"sv, "allow-is-always-on-top"sv,
    "allow-internal-toggle-maximize"sv,
};

inline constexpr std::array opener_commands{"open_path"sv, "open_url"sv, "reveal_item_in_dir"sv};
// These become the opener's global scope, not the scope of one command, because the rule that
// carries them names no command. The four texts must parse to four values.
inline constexpr std::array opener_default_urls{
    R"({"url":"mailto:*"})"sv,
    R"({"url":"tel:*"})"sv,
    R"({"url":"http://*"})"sv,
    R"({"url":"https://*"})"sv,
};
inline constexpr std::array opener_scoped_rules{
    ScopedRuleSource{"allow-default-urls", opener_default_urls, none},
};
// Two command rules and one scope rule. Without "allow-default-urls", open_url would still be
// granted, but no global scope values would be stored for the opener. open_path is not granted
// here.
inline constexpr std::array opener_default{
    "allow-open-url"sv, "allow-reveal-item-in-dir"sv, "allow-default-urls"sv,
};

inline constexpr std::array main_grant_permissions{"core:default"sv, "opener:default"sv};
// With no web-view patterns in the grant, AccessEntry::covers falls through to this one, so a web
// view in the window "main" is covered whatever its own label is.
inline constexpr std::array main_grant_windows{"main"sv};

}  // namespace data

// Each row gives the key, commands, scoped rules, default group and further groups, in that order.
// A grant is followed through the keys: "core:default" leads to core_default, its
// "core:window:default" to window_default, and "allow-title" there to the command title. The
// stated size must match the rows, or an empty manifest is left at the end.
inline constexpr std::array<ManifestSource, 11> manifests{{
    {"core", data::none, {}, data::core_default, {}},
    {"core:app", data::app_commands, {}, data::app_default, {}},
    {"core:event", data::event_commands, {}, data::event_default, {}},
    {"core:image", data::image_commands, {}, data::image_default, {}},
    {"core:menu", data::menu_commands, {}, data::menu_default, {}},
    {"core:path", data::path_commands, {}, data::path_default, {}},
    {"core:resources", data::resources_commands, {}, data::resources_default, {}},
    {"core:tray", data::tray_commands, {}, data::tray_default, {}},
    {"core:webview", data::webview_commands, {}, data::webview_default, {}},
    {"core:window", data::window_commands, {}, data::window_default, {}},
    {"opener", data::opener_commands, data::opener_scoped_rules, data::opener_default, {}},
}};

// The main window's grant: the default groups of "core" and "opener".
inline constexpr GrantSource main_grant{data::main_grant_permissions, data::main_grant_windows, data::none};

}  // namespace corvanel::commands::builtin
