// ICoreWebView2Settings..9 of one web view. What the engine can take (scripts
// off, the user agent) the web view applies to its sessions when told of a
// change; the rest is recorded and answered back (README.md lists which).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "com_object.h"
#include "unmodelled_surface.h"

namespace corvanel::engine_runtime {

struct SettingValues {
  bool scripts = true;
  bool web_messages = true;
  bool script_dialogs = true;
  bool status_bar = true;
  bool dev_tools = true;
  bool context_menus = true;
  bool host_objects = true;
  bool zoom_control = true;
  bool error_page = true;
  std::wstring user_agent;  // empty: the engine's own
  bool accelerator_keys = true;
  bool password_autosave = false;
  bool general_autofill = true;
  bool pinch_zoom = true;
  bool swipe_navigation = true;
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS hidden_pdf_items = COREWEBVIEW2_PDF_TOOLBAR_ITEMS_NONE;
  bool reputation_checking = true;
  bool non_client_regions = false;
};

class Settings final : public ComObject<Unmodelled<ICoreWebView2Settings9>> {
 public:
  // applied runs after a change the engine takes (scripts, user agent).
  Settings(std::wstring engine_user_agent, std::function<void()> applied);
  const SettingValues& values() const { return values_; }
  // The user agent the engine is to send: the set one, or the engine's.
  const std::wstring& user_agent() const;
  // The web view closed: nothing more is applied.
  void detach() { applied_ = {}; }

  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS* value) override;
  HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS value) override;
  HRESULT STDMETHODCALLTYPE get_IsReputationCheckingRequired(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsReputationCheckingRequired(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsNonClientRegionSupportEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL value) override;

 private:
  HRESULT set(bool& field, BOOL value, bool engine_takes = false);

  SettingValues values_;
  std::wstring engine_user_agent_;
  std::function<void()> applied_;
};

}  // namespace corvanel::engine_runtime
