// Whether a web-view runtime is installed, read where Microsoft documents it:
// the version value "pv" of the runtime's client key of the update service,
// per machine (as a 64-bit and as a 32-bit Windows keeps it) and per user.
#pragma once

#include <string_view>

namespace corvanel::installer {

// A version value names an installed runtime when it is present and not
// "0.0.0.0", which the update service leaves behind after an uninstall.
bool names_installed_runtime(std::wstring_view version);

bool webview_runtime_installed();

}  // namespace corvanel::installer
