#include "runtime_presence.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace corvanel::installer {
namespace {

constexpr wchar_t client_key_64[] =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t client_key[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

struct ClientKey {
  HKEY root;
  const wchar_t* path;
};

// Per machine on 64-bit Windows, per machine on 32-bit Windows, per user.
const ClientKey client_keys[] = {
    {HKEY_LOCAL_MACHINE, client_key_64},
    {HKEY_LOCAL_MACHINE, client_key},
    {HKEY_CURRENT_USER, client_key},
};

std::wstring version_value(const ClientKey& key) {
  wchar_t buffer[64] = {};
  DWORD size = sizeof(buffer) - sizeof(wchar_t);
  const LSTATUS status = RegGetValueW(key.root, key.path, L"pv", RRF_RT_REG_SZ, nullptr, buffer, &size);
  return status == ERROR_SUCCESS ? std::wstring(buffer) : std::wstring();
}

// A version value names an installed runtime when it is present and not
// "0.0.0.0", which the update service leaves behind after an uninstall.
bool names_installed_runtime(std::wstring_view version) { return !version.empty() && version != L"0.0.0.0"; }

}  // namespace

bool webview_runtime_installed() {
  for (const ClientKey& key : client_keys) {
    if (names_installed_runtime(version_value(key))) return true;
  }
  return false;
}

}  // namespace corvanel::installer
