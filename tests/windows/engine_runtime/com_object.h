// The runtime's COM objects: real reference counts, and a ledger that a test
// reads at its end (engine_runtime_report, exports.h): every object still
// alive, every deferral completed twice or never, every string handed to
// the caller and never freed. A runtime that forgives what the real one
// does not would let the host's mistakes pass.
#pragma once

#include <unknwn.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace corvanel::engine_runtime {

class Ledger {
 public:
  static Ledger& instance();

  // Objects: made and gone. type is a static text ("WebView").
  void made(const void* object, const char* type);
  void gone(const void* object);
  // A misuse the real runtime would not survive or would report: a deferral
  // completed twice, a call after Close, a missing out pointer.
  void fault(std::string text);
  // A string for an out parameter: CoTaskMemAlloc'd, and watched until the
  // caller frees it (a malloc spy sees every CoTaskMemFree).
  wchar_t* hand_out(std::wstring_view text);
  // A deferral handed out and not yet completed; Complete reports it here.
  void deferral_open(const void* deferral, std::string what);
  void deferral_completed(const void* deferral);

  // Everything made or handed out from now on is judged by the next report.
  std::uint64_t checkpoint();
  // What is wrong with what was made since the checkpoint: objects alive,
  // deferrals open, strings not freed, faults. Empty when all is well.
  std::string report_since(std::uint64_t checkpoint);
};

// An object answering for Interface and the interfaces it derives from
// (iids: each of them, IUnknown aside). An object with a second, unrelated
// interface answers for it in other_interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename Interface>
class ComObject : public Interface {
 public:
  ComObject(const char* type, std::initializer_list<const IID*> iids) : iids_(iids) {
    Ledger::instance().made(this, type);
  }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *object = static_cast<Interface*>(this);
    } else {
      for (const IID* known : iids_) {
        if (IsEqualIID(iid, *known)) *object = static_cast<Interface*>(this);
      }
      if (*object == nullptr) *object = other_interface(iid);
    }
    if (*object == nullptr) return E_NOINTERFACE;
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() { Ledger::instance().gone(this); }
  virtual void* other_interface(REFIID) { return nullptr; }

 private:
  std::vector<const IID*> iids_;
  std::atomic<ULONG> references_{1};
};
#pragma GCC diagnostic pop

}  // namespace corvanel::engine_runtime
