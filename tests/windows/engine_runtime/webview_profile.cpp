/*
 * Answers the app's questions about one web view's profile from values held in the object, and
 * builds the JSON that carries a colour scheme to the engine. Setters check their argument first,
 * so a refused call leaves the old value in place. A new colour scheme is also handed on to the
 * web view while one is attached.
 */
#include "webview_profile.h"

#include "common/json_writer.h"
#include "out_values.h"
#include "webview.h"

namespace corvanel::engine_runtime {

// The folder is built from the member path_, since the parameter has been moved from by then;
// path_ must stay declared before download_folder_. A path of C:\p gives C:\p\Downloads.
Profile::Profile(WebView* webview, std::wstring name, bool in_private, std::wstring path)
    : ComObject("Profile", {&IID_ICoreWebView2Profile}),
      webview_(webview),
      name_(std::move(name)),
      in_private_(in_private),
      path_(std::move(path)),
      download_folder_(path_ + L"\\Downloads") {}

HRESULT Profile::get_ProfileName(LPWSTR* value) { return out_string(name_, value); }
HRESULT Profile::get_IsInPrivateModeEnabled(BOOL* value) { return out_flag(in_private_, value); }
HRESULT Profile::get_ProfilePath(LPWSTR* value) { return out_string(path_, value); }
HRESULT Profile::get_DefaultDownloadFolderPath(LPWSTR* value) { return out_string(download_folder_, value); }
HRESULT Profile::put_DefaultDownloadFolderPath(LPCWSTR value) {
  if (value == nullptr) return E_POINTER;
  // Copied as given, without a look at the disk; an empty string is accepted too.
  download_folder_ = value;
  return S_OK;
}
HRESULT Profile::get_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME* value) {
  return out_value(scheme_, value);
}
HRESULT Profile::put_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME value) {
  if (value != COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO && value != COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT &&
      value != COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK) {
    return E_INVALIDARG;
  }
  scheme_ = value;
  // Null after detach(): the call still succeeds and the getter returns the new scheme.
  if (webview_ != nullptr) webview_->apply_color_scheme(value);
  return S_OK;
}

// The media feature as the engine emulates it: none for AUTO (the engine's
// own, which follows nothing here: light).
std::string color_scheme_media(COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme) {
  // DARK gives {"features":[{"name":"prefers-color-scheme","value":"dark"}]}.
  json::Writer media;
  media.begin_object().key("features").begin_array();
  media.begin_object().key("name").value("prefers-color-scheme").key("value");
  media.value(scheme == COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK    ? "dark"
              : scheme == COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT ? "light"
                                                                    : "");
  media.end_object().end_array().end_object();
  return std::move(media).take();
}

}  // namespace corvanel::engine_runtime
