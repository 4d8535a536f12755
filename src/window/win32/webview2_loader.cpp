/*
 * Loads the WebView2 loader library on first use and looks up its function for creating an
 * environment, turning either failure into an error with the system's text.
 */
#include "window/win32/webview2_loader.h"

#include <string>

#include "system/error_text.h"

namespace corvanel::window::win32 {

Result<CreateEnvironmentFunction> load_environment_entry_point() {
  // Kept between calls so that the library is loaded once. A failed load leaves it null, and the
  // next call tries again.
  static HMODULE loader = nullptr;
  if (loader == nullptr) {
    loader = LoadLibraryExW(loader_library_name, nullptr,
                            LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (loader == nullptr) return make_error(std::string(loader_missing_text) + system::os_error_text(GetLastError()));
  }
  auto entry = reinterpret_cast<CreateEnvironmentFunction>(
      reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (entry == nullptr) {
    return make_error("WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions: " +
                      system::os_error_text(GetLastError()));
  }
  return entry;
}

}  // namespace corvanel::window::win32
