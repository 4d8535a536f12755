// The web-view runtime is reached only through its loader library, loaded at
// run time: a machine without the runtime (or without the loader) takes the
// "no runtime installed" path, as the loader itself would report it.
#include <windows.h>

#include "system/error_text.h"
#include "window/win32/webview.h"

namespace corvanel::window::win32 {
namespace {

constexpr const wchar_t* loader_library = L"WebView2Loader.dll";
constexpr const char* create_environment_function = "CreateCoreWebView2EnvironmentWithOptions";
constexpr const char* webview_error_prefix = "WebView2 error: ";

Error webview_error(HRESULT result) {
  return make_error(webview_error_prefix + system::hresult_error_text(static_cast<std::int32_t>(result)));
}

}  // namespace

Result<std::unique_ptr<WebView>> create_runtime_webview(HWND /*container*/, const WebViewOptions& /*options*/) {
  HMODULE loader = LoadLibraryW(loader_library);
  if (loader == nullptr) {
    // No loader means no runtime to load: the loader's own answer when it
    // finds none is the file-not-found HRESULT.
    return webview_error(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  }
  const bool has_entry = GetProcAddress(loader, create_environment_function) != nullptr;
  FreeLibrary(loader);
  if (!has_entry) return webview_error(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
  // Driving the runtime's environment and controller needs its interface
  // definitions, which this build does not have.
  return webview_error(E_NOINTERFACE);
}

}  // namespace corvanel::window::win32
