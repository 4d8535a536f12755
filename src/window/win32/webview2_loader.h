// The runtime's loader library, WebView2Loader.dll, shipped beside the
// executable. It is looked for in the executable's folder and the system
// folder only: never in the current folder or along PATH, where anyone could
// put a library of that name.
#pragma once

#include <windows.h>

#include <string_view>

#include "WebView2.h"
#include "common/result.h"

namespace corvanel::window::win32 {

inline constexpr const wchar_t* loader_library_name = L"WebView2Loader.dll";

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed);

// The start of the error when the library cannot be loaded; the system's
// error text follows.
inline constexpr std::string_view loader_missing_text =
    "the WebView2 loader library WebView2Loader.dll could not be loaded from the program's folder: ";

// The loader's environment entry point. The library stays loaded for the
// life of the process, since the runtime's objects live in it.
Result<CreateEnvironmentFunction> load_environment_entry_point();

}  // namespace corvanel::window::win32
