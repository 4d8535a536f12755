// ICoreWebView2ControllerOptions..4, as the environment makes them: the
// profile's name, InPrivate, the script locale, the default background,
// host input processing.
#pragma once

#include <windows.h>

#include <string>

#include "com_object.h"
#include "unmodelled_surface.h"

namespace corvanel::engine_runtime {

// The members' initial values are what a host gets when it sets nothing. Flags are kept as bool,
// so any nonzero BOOL counts as true.
class ControllerOptions final : public ComObject<Unmodelled<ICoreWebView2ControllerOptions4>> {
 public:
  ControllerOptions();

  HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) override;
  // Answers E_INVALIDARG for a name it refuses and keeps the earlier one.
  HRESULT STDMETHODCALLTYPE put_ProfileName(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_ScriptLocale(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_ScriptLocale(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override;
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowHostInputProcessing(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AllowHostInputProcessing(BOOL value) override;

 private:
  // Empty until a name is set; otherwise at most 64 permitted characters.
  std::wstring profile_name_;
  bool in_private_ = false;
  std::wstring script_locale_;
  // Opaque white, with alpha first. The setter keeps alpha at 0 or 255.
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
  bool host_input_processing_ = false;
};

}  // namespace corvanel::engine_runtime
