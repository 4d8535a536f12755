// The runtime reports every asynchronous result and every event through a
// COM object with one Invoke method. This makes such an object from a C++
// callable, for any of those interfaces: make_handler<ICoreWebView2...Handler>
// (IID_ICoreWebView2...Handler, [](...) { ... }). Loop thread only, as the
// runtime calls them there; the count is not atomic for that reason.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <functional>
#include <utility>

#include "window/win32/com_ptr.h"

namespace corvanel::window::win32 {

using Microsoft::WRL::ComPtr;

template <typename Interface, typename Invoke = decltype(&Interface::Invoke)>
class Handler;

// COM objects end through Release(), never through a pointer to an
// interface, so the interfaces need no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename Interface, typename Owner, typename... Args>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Owner::*)(Args...)> final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;

  Handler(REFIID iid, Function function) : iid_(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  ~Handler() = default;

  IID iid_;
  Function function_;
  ULONG references_ = 1;
};
#pragma GCC diagnostic pop

// A new handler, owned by the returned pointer (which holds its one count).
template <typename Interface, typename Function>
ComPtr<Interface> make_handler(REFIID iid, Function&& function) {
  return adopt<Interface>(new Handler<Interface>(iid, std::forward<Function>(function)));
}

}  // namespace corvanel::window::win32
