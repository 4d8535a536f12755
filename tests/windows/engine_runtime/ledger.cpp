// The ledger behind com_object.h. Out-strings are watched with a malloc spy
// (CoRegisterMallocSpy, which Wine implements): the caller frees them with
// CoTaskMemFree on whatever thread it likes, and the spy sees each free as
// it happens, so a string freed twice or never shows by its address.
#include <objidl.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "com_object.h"
#include "common/mutex.h"
#include "system/wide_text.h"

namespace corvanel::engine_runtime {
namespace {

struct Entry {
  std::uint64_t serial = 0;
  std::string what;
};

// Everything the ledger knows, under one lock: the spy runs on any thread
// that frees memory.
struct Books {
  Mutex mutex;
  std::uint64_t next_serial GUARDED_BY(mutex) = 1;
  std::map<const void*, Entry> objects GUARDED_BY(mutex);
  std::map<const void*, Entry> strings GUARDED_BY(mutex);
  std::map<const void*, Entry> deferrals GUARDED_BY(mutex);
  // Deferrals once completed, kept so that a second Complete is told from
  // one on an unknown object.
  std::map<const void*, Entry> completed GUARDED_BY(mutex);
  std::multimap<std::uint64_t, std::string> faults GUARDED_BY(mutex);
};

Books& books() {
  static Books* instance = new Books;  // outlives every object, even at process exit
  return *instance;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// Sees every free of task memory; changes nothing it is given.
class FreeWatch final : public IMallocSpy {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
      *object = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // One object for the process's life, never freed.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
  void* STDMETHODCALLTYPE PostAlloc(void* actual) override { return actual; }
  void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override {
    if (request != nullptr) {
      Books& all = books();
      MutexLock lock(all.mutex);
      all.strings.erase(request);
    }
    return request;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** actual, BOOL) override {
    *actual = request;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override { return actual; }
  void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}
};
#pragma GCC diagnostic pop

// Registered once, before the first string is handed out; when it cannot
// be, strings are not judged and the report says so once.
bool watching_frees() {
  static const bool registered = [] {
    static FreeWatch watch;
    return SUCCEEDED(CoRegisterMallocSpy(&watch));
  }();
  return registered;
}

std::string address_of(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

}  // namespace

Ledger& Ledger::instance() {
  static Ledger ledger;
  return ledger;
}

void Ledger::made(const void* object, const char* type) {
  Books& all = books();
  MutexLock lock(all.mutex);
  all.objects[object] = Entry{all.next_serial++, type};
}

void Ledger::gone(const void* object) {
  Books& all = books();
  MutexLock lock(all.mutex);
  all.objects.erase(object);
}

void Ledger::fault(std::string text) {
  Books& all = books();
  MutexLock lock(all.mutex);
  all.faults.emplace(all.next_serial++, std::move(text));
}

wchar_t* Ledger::hand_out(std::wstring_view text) {
  const bool watched = watching_frees();
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
  copy[text.size()] = L'\0';
  Books& all = books();
  MutexLock lock(all.mutex);
  if (!watched) {
    static bool told = false;
    if (!std::exchange(told, true)) {
      all.faults.emplace(all.next_serial++, "out-strings are not watched: CoRegisterMallocSpy failed");
    }
    return copy;
  }
  all.strings[copy] = Entry{all.next_serial++, system::to_utf8(text.substr(0, 60))};
  return copy;
}

void Ledger::deferral_open(const void* deferral, std::string what) {
  Books& all = books();
  MutexLock lock(all.mutex);
  all.completed.erase(deferral);
  all.deferrals[deferral] = Entry{all.next_serial++, std::move(what)};
}

void Ledger::deferral_completed(const void* deferral) {
  Books& all = books();
  MutexLock lock(all.mutex);
  if (auto open = all.deferrals.find(deferral); open != all.deferrals.end()) {
    all.completed[deferral] = std::move(open->second);
    all.deferrals.erase(open);
    return;
  }
  if (auto done = all.completed.find(deferral); done != all.completed.end()) {
    all.faults.emplace(all.next_serial++, "deferral completed twice: " + done->second.what);
    return;
  }
  all.faults.emplace(all.next_serial++, "Complete on a deferral never handed out: " + address_of(deferral));
}

std::uint64_t Ledger::checkpoint() {
  Books& all = books();
  MutexLock lock(all.mutex);
  return all.next_serial++;
}

std::string Ledger::report_since(std::uint64_t checkpoint) {
  Books& all = books();
  MutexLock lock(all.mutex);
  std::string report;
  const auto line = [&](std::string text) { report += text + "\n"; };
  for (const auto& [object, entry] : all.objects) {
    if (entry.serial > checkpoint) line("object still alive: " + entry.what + " at " + address_of(object));
  }
  for (const auto& [deferral, entry] : all.deferrals) {
    if (entry.serial > checkpoint) line("deferral never completed: " + entry.what);
  }
  for (const auto& [text, entry] : all.strings) {
    if (entry.serial > checkpoint) line("out-string never freed: \"" + entry.what + "\"");
  }
  for (auto fault = all.faults.upper_bound(checkpoint); fault != all.faults.end(); ++fault) line(fault->second);
  return report;
}

}  // namespace corvanel::engine_runtime
