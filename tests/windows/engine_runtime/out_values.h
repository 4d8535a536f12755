// Out parameters as the SDK fills them: E_POINTER for a missing pointer,
// strings handed out through the ledger (the caller frees them with
// CoTaskMemFree), interfaces with a count of their own.
#pragma once

#include <windows.h>

#include <string_view>

#include "com_object.h"

namespace corvanel::engine_runtime {

inline HRESULT out_string(std::wstring_view text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = Ledger::instance().hand_out(text);
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

template <typename T>
HRESULT out_value(T value, T* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

inline HRESULT out_flag(bool value, BOOL* out) { return out_value<BOOL>(value ? TRUE : FALSE, out); }

template <typename Interface>
HRESULT out_interface(Interface* object, Interface** out) {
  if (out == nullptr) return E_POINTER;
  *out = object;
  if (object != nullptr) object->AddRef();
  return S_OK;
}

// What the SDK's objects answer once closed.
inline constexpr HRESULT closed_error = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

}  // namespace corvanel::engine_runtime
