// Whether the desktop asks applications to look dark, where it says so. The
// Win32 layer reads the system's own setting itself; this is the reading for
// desktops that report it through their portal or their GTK settings.
#pragma once

#include <optional>
#include <string_view>

#include "system/environment.h"

namespace corvanel::system {

// The portal's colour-scheme setting as the session-bus tool prints it
// ("(<<uint32 1>>,)"): 1 asks for dark, 2 for light; anything else says
// nothing.
std::optional<bool> portal_prefers_dark(std::string_view reply);

// A GTK theme name ("Adwaita-dark", "Adwaita:dark"): dark when it says so.
bool theme_name_is_dark(std::string_view name);

// A GTK settings.ini: its prefer-dark switch where it has one, else its theme
// name; nothing when it has neither.
std::optional<bool> gtk_settings_prefer_dark(std::string_view ini);

// The desktop's preference: the portal's where a session bus answers, else
// GTK_THEME's, else the user's GTK settings files'; nullopt when none says.
// Cheap enough for start-up and never fails. Linux only.
std::optional<bool> desktop_prefers_dark(const Environment& environment);

}  // namespace corvanel::system
