#include "window/win32/webview_settings.h"

#include <string>

#include "system/wide_text.h"
#include "window/win32/com_handler.h"

namespace corvanel::window::win32 {
namespace {

// An empty result means that the object does not offer the interface. On success the ComPtr holds
// the reference QueryInterface added and releases it when it goes out of scope.
template <typename Interface>
ComPtr<Interface> query(IUnknown* object, REFIID iid) {
  ComPtr<Interface> result;
  if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(result.GetAddressOf())))) result.Reset();
  return result;
}

BOOL flag(bool value) { return value ? TRUE : FALSE; }

}  // namespace

HRESULT apply_color_scheme(ICoreWebView2* webview, Theme theme) {
  auto webview13 = query<ICoreWebView2_13>(webview, IID_ICoreWebView2_13);
  if (!webview13) return S_OK;
  ComPtr<ICoreWebView2Profile> profile;
  if (HRESULT result = webview13->get_Profile(&profile); FAILED(result)) return result;
  if (!profile) return E_POINTER;
  return profile->put_PreferredColorScheme(theme == Theme::dark ? COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK
                                                                : COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT);
}

HRESULT apply_background(ICoreWebView2Controller* controller, const WebViewOptions& options) {
  if (!options.transparent && !options.background_color) return S_OK;
  auto controller2 = query<ICoreWebView2Controller2>(controller, IID_ICoreWebView2Controller2);
  if (!controller2) return S_OK;
  COREWEBVIEW2_COLOR color{0, 0, 0, 0};
  if (!options.transparent) {
    const Color& configured = *options.background_color;
    // The runtime shows a background either opaque or fully transparent.
    color = {static_cast<BYTE>(configured.alpha == 0 ? 0 : 255), configured.red, configured.green, configured.blue};
  }
  return controller2->put_DefaultBackgroundColor(color);
}

HRESULT apply_settings(ICoreWebView2* webview, const WebViewOptions& options) {
  ComPtr<ICoreWebView2Settings> settings;
  if (HRESULT result = webview->get_Settings(&settings); FAILED(result)) return result;
  // All five calls run before any result is looked at, so one refusal does not keep the others
  // from being applied. The steps after this array stop at the first failure instead.
  const HRESULT results[] = {
      settings->put_IsStatusBarEnabled(FALSE),
      settings->put_AreDefaultContextMenusEnabled(flag(options.default_context_menus)),
      settings->put_IsZoomControlEnabled(flag(options.zoom_hotkeys)),
      settings->put_AreDevToolsEnabled(flag(options.developer_tools)),
      settings->put_IsScriptEnabled(flag(!options.javascript_disabled)),
  };
  for (HRESULT result : results) {
    if (FAILED(result)) return result;
  }
  if (options.user_agent) {
    if (auto settings2 = query<ICoreWebView2Settings2>(settings.Get(), IID_ICoreWebView2Settings2)) {
      const std::wstring agent = system::to_wide(*options.user_agent);
      if (HRESULT result = settings2->put_UserAgent(agent.c_str()); FAILED(result)) return result;
    }
  }
  // Touched only to switch the keys off; otherwise the runtime's default stands.
  if (!options.browser_accelerator_keys) {
    if (auto settings3 = query<ICoreWebView2Settings3>(settings.Get(), IID_ICoreWebView2Settings3)) {
      if (HRESULT result = settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE); FAILED(result)) return result;
    }
  }
  if (auto settings5 = query<ICoreWebView2Settings5>(settings.Get(), IID_ICoreWebView2Settings5)) {
    if (HRESULT result = settings5->put_IsPinchZoomEnabled(flag(options.zoom_hotkeys)); FAILED(result)) return result;
  }
  if (auto settings6 = query<ICoreWebView2Settings6>(settings.Get(), IID_ICoreWebView2Settings6)) {
    if (HRESULT result = settings6->put_IsSwipeNavigationEnabled(flag(options.back_forward_gestures)); FAILED(result)) {
      return result;
    }
  }
  // Lets pages mark regions of their own as the window's title bar.
  if (auto settings9 = query<ICoreWebView2Settings9>(settings.Get(), IID_ICoreWebView2Settings9)) {
    if (HRESULT result = settings9->put_IsNonClientRegionSupportEnabled(TRUE); FAILED(result)) return result;
  }
  return S_OK;
}

HRESULT disallow_external_drop(ICoreWebView2Controller* controller) {
  auto controller4 = query<ICoreWebView2Controller4>(controller, IID_ICoreWebView2Controller4);
  return controller4 ? controller4->put_AllowExternalDrop(FALSE) : S_OK;
}

}  // namespace corvanel::window::win32
