// ICoreWebView2Profile of one web view: its name, InPrivate, its folder, and
// the preferred colour scheme, which reaches the page as the
// prefers-color-scheme media feature.
#pragma once

#include <windows.h>

#include <string>

#include "com_object.h"
#include "unmodelled_surface.h"

namespace corvanel::engine_runtime {

class WebView;

// Emulation.setEmulatedMedia's params for a preferred colour scheme.
std::string color_scheme_media(COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme);

class Profile final : public ComObject<Unmodelled<ICoreWebView2Profile>> {
 public:
  Profile(WebView* webview, std::wstring name, bool in_private, std::wstring path);
  // The web view closed: the scheme is still answered, no longer applied.
  void detach() { webview_ = nullptr; }

  HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_ProfilePath(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_DefaultDownloadFolderPath(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadFolderPath(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME* value) override;
  HRESULT STDMETHODCALLTYPE put_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME value) override;

 private:
  WebView* webview_;
  std::wstring name_;
  bool in_private_;
  std::wstring path_;
  std::wstring download_folder_;
  COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme_ = COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO;
};

}  // namespace corvanel::engine_runtime
