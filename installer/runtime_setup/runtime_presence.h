// Whether a web-view runtime is installed, read where Microsoft documents it:
// the version value "pv" of the runtime's client key of the update service,
// per machine (as a 64-bit and as a 32-bit Windows keeps it) and per user.
#pragma once

namespace corvanel::installer {

bool webview_runtime_installed();

}  // namespace corvanel::installer
