/*
 * Keeps the settings a host chooses before a controller is made, each behind a getter and a
 * setter. The setters for the profile name and the background check their value first and leave
 * the old one in place when they refuse it; the others accept what they are given.
 */
#include "controller_options.h"

#include "out_values.h"

namespace corvanel::engine_runtime {

ControllerOptions::ControllerOptions()
    : ComObject("ControllerOptions", {&IID_ICoreWebView2ControllerOptions, &IID_ICoreWebView2ControllerOptions2,
                                      &IID_ICoreWebView2ControllerOptions3, &IID_ICoreWebView2ControllerOptions4}) {}

HRESULT ControllerOptions::get_ProfileName(LPWSTR* value) { return out_string(profile_name_, value); }
// The SDK: letters, digits and a few marks, at most 64 characters.
HRESULT ControllerOptions::put_ProfileName(LPCWSTR value) {
  // Null counts as an empty name; building a wstring from a null pointer would be undefined.
  std::wstring name = value == nullptr ? std::wstring() : std::wstring(value);
  if (name.size() > 64) return E_INVALIDARG;
  // One bad character refuses the whole name: "Work-1" passes, "Work 1" fails at the space.
  for (wchar_t c : name) {
    const bool allowed = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                         std::wstring_view(L"#@$()+-_~.").find(c) != std::wstring_view::npos;
    if (!allowed) return E_INVALIDARG;
  }
  // A full stop may stand anywhere but last: "v1.2" passes, "v1." does not.
  if (!name.empty() && name.back() == L'.') return E_INVALIDARG;
  profile_name_ = std::move(name);
  return S_OK;
}
HRESULT ControllerOptions::get_IsInPrivateModeEnabled(BOOL* value) { return out_flag(in_private_, value); }
HRESULT ControllerOptions::put_IsInPrivateModeEnabled(BOOL value) {
  in_private_ = value != FALSE;
  return S_OK;
}
HRESULT ControllerOptions::get_ScriptLocale(LPWSTR* value) { return out_string(script_locale_, value); }
HRESULT ControllerOptions::put_ScriptLocale(LPCWSTR value) {
  // Null clears the locale, and the text is not checked.
  script_locale_ = value == nullptr ? std::wstring() : std::wstring(value);
  return S_OK;
}
HRESULT ControllerOptions::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) {
  return out_value(background_, value);
}
HRESULT ControllerOptions::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) {
  // Only fully transparent or fully opaque is accepted; an alpha of 128 is refused.
  if (value.A != 0 && value.A != 255) return E_INVALIDARG;
  background_ = value;
  return S_OK;
}
HRESULT ControllerOptions::get_AllowHostInputProcessing(BOOL* value) { return out_flag(host_input_processing_, value); }
HRESULT ControllerOptions::put_AllowHostInputProcessing(BOOL value) {
  host_input_processing_ = value != FALSE;
  return S_OK;
}

}  // namespace corvanel::engine_runtime
