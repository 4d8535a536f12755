// The loader's entry point the host calls, in the loader's own name.
#include <windows.h>

#include "WebView2.h"
#include "environment.h"

// Both exports are thin wrappers over create_environment, whose HRESULT goes back to the host
// unchanged, while the environment itself is meant for the completed handler.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                             ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return corvanel::engine_runtime::create_environment(browser_folder, user_data_folder, options, handler);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2Environment(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The same as calling the longer export with null folders and null options.
  return corvanel::engine_runtime::create_environment(nullptr, nullptr, nullptr, handler);
}
