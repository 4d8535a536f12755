#include "settings.h"

#include "out_values.h"

namespace corvanel::engine_runtime {

Settings::Settings(std::wstring engine_user_agent, std::function<void()> applied)
    : ComObject("Settings", {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                             &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6,
                             &IID_ICoreWebView2Settings7, &IID_ICoreWebView2Settings8, &IID_ICoreWebView2Settings9}),
      engine_user_agent_(std::move(engine_user_agent)),
      applied_(std::move(applied)) {}

const std::wstring& Settings::user_agent() const {
  return values_.user_agent.empty() ? engine_user_agent_ : values_.user_agent;
}

HRESULT Settings::set(bool& field, BOOL value, bool engine_takes) {
  const bool changed = field != (value != FALSE);
  field = value != FALSE;
  if (changed && engine_takes && applied_) applied_();
  return S_OK;
}

HRESULT Settings::get_IsScriptEnabled(BOOL* value) { return out_flag(values_.scripts, value); }
HRESULT Settings::put_IsScriptEnabled(BOOL value) { return set(values_.scripts, value, true); }
HRESULT Settings::get_IsWebMessageEnabled(BOOL* value) { return out_flag(values_.web_messages, value); }
HRESULT Settings::put_IsWebMessageEnabled(BOOL value) { return set(values_.web_messages, value); }
HRESULT Settings::get_AreDefaultScriptDialogsEnabled(BOOL* value) { return out_flag(values_.script_dialogs, value); }
HRESULT Settings::put_AreDefaultScriptDialogsEnabled(BOOL value) { return set(values_.script_dialogs, value); }
HRESULT Settings::get_IsStatusBarEnabled(BOOL* value) { return out_flag(values_.status_bar, value); }
HRESULT Settings::put_IsStatusBarEnabled(BOOL value) { return set(values_.status_bar, value); }
HRESULT Settings::get_AreDevToolsEnabled(BOOL* value) { return out_flag(values_.dev_tools, value); }
HRESULT Settings::put_AreDevToolsEnabled(BOOL value) { return set(values_.dev_tools, value); }
HRESULT Settings::get_AreDefaultContextMenusEnabled(BOOL* value) { return out_flag(values_.context_menus, value); }
HRESULT Settings::put_AreDefaultContextMenusEnabled(BOOL value) { return set(values_.context_menus, value); }
HRESULT Settings::get_AreHostObjectsAllowed(BOOL* value) { return out_flag(values_.host_objects, value); }
HRESULT Settings::put_AreHostObjectsAllowed(BOOL value) { return set(values_.host_objects, value); }
HRESULT Settings::get_IsZoomControlEnabled(BOOL* value) { return out_flag(values_.zoom_control, value); }
HRESULT Settings::put_IsZoomControlEnabled(BOOL value) { return set(values_.zoom_control, value); }
HRESULT Settings::get_IsBuiltInErrorPageEnabled(BOOL* value) { return out_flag(values_.error_page, value); }
HRESULT Settings::put_IsBuiltInErrorPageEnabled(BOOL value) { return set(values_.error_page, value); }
HRESULT Settings::get_UserAgent(LPWSTR* value) { return out_string(user_agent(), value); }
HRESULT Settings::put_UserAgent(LPCWSTR value) {
  if (value == nullptr) return E_POINTER;
  values_.user_agent = value;
  if (applied_) applied_();
  return S_OK;
}
HRESULT Settings::get_AreBrowserAcceleratorKeysEnabled(BOOL* value) {
  return out_flag(values_.accelerator_keys, value);
}
HRESULT Settings::put_AreBrowserAcceleratorKeysEnabled(BOOL value) { return set(values_.accelerator_keys, value); }
HRESULT Settings::get_IsPasswordAutosaveEnabled(BOOL* value) { return out_flag(values_.password_autosave, value); }
HRESULT Settings::put_IsPasswordAutosaveEnabled(BOOL value) { return set(values_.password_autosave, value); }
HRESULT Settings::get_IsGeneralAutofillEnabled(BOOL* value) { return out_flag(values_.general_autofill, value); }
HRESULT Settings::put_IsGeneralAutofillEnabled(BOOL value) { return set(values_.general_autofill, value); }
HRESULT Settings::get_IsPinchZoomEnabled(BOOL* value) { return out_flag(values_.pinch_zoom, value); }
HRESULT Settings::put_IsPinchZoomEnabled(BOOL value) { return set(values_.pinch_zoom, value); }
HRESULT Settings::get_IsSwipeNavigationEnabled(BOOL* value) { return out_flag(values_.swipe_navigation, value); }
HRESULT Settings::put_IsSwipeNavigationEnabled(BOOL value) { return set(values_.swipe_navigation, value); }
HRESULT Settings::get_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS* value) {
  return out_value(values_.hidden_pdf_items, value);
}
HRESULT Settings::put_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS value) {
  values_.hidden_pdf_items = value;
  return S_OK;
}
HRESULT Settings::get_IsReputationCheckingRequired(BOOL* value) { return out_flag(values_.reputation_checking, value); }
HRESULT Settings::put_IsReputationCheckingRequired(BOOL value) { return set(values_.reputation_checking, value); }
HRESULT Settings::get_IsNonClientRegionSupportEnabled(BOOL* value) {
  return out_flag(values_.non_client_regions, value);
}
HRESULT Settings::put_IsNonClientRegionSupportEnabled(BOOL value) { return set(values_.non_client_regions, value); }

}  // namespace corvanel::engine_runtime
