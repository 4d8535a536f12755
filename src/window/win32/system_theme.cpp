/*
 * Reads the user's setting from the registry at each call; dark needs a successful read of a DWORD
 * equal to 0, anything else gives light.
 */
#include <windows.h>

#include "window/win32/system_theme.h"

namespace corvanel::window::win32 {

Theme system_theme() {
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return status == ERROR_SUCCESS && light == 0 ? Theme::dark : Theme::light;
}

}  // namespace corvanel::window::win32
