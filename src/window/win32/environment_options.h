// The options object handed to the runtime's environment creation. The
// runtime asks it through the SDK's option interfaces; ours answers with the
// host's settings and leaves everything else at the runtime's defaults.
#pragma once

#include <windows.h>

#include <string>

#include "WebView2.h"
#include "window/win32/com_handler.h"

namespace corvanel::window::win32 {

// The oldest runtime whose interfaces the host relies on.
inline constexpr const wchar_t* target_compatible_browser_version = L"134.0.3124.44";

struct EnvironmentSettings {
  std::wstring browser_arguments;
  std::wstring language;
  bool browser_extensions = false;
  bool fluent_overlay_scroll_bars = false;

  bool operator==(const EnvironmentSettings&) const = default;
};

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentSettings settings);

}  // namespace corvanel::window::win32
