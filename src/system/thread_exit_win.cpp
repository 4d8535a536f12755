#include "system/thread_exit.h"

#include <windows.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace corvanel::system {
namespace {

using Releases = std::vector<std::pair<void*, void (*)(void*)>>;

// A fiber-local slot's callback runs as the thread ends, with the slot's
// value, which lives outside the storage MinGW's runtime frees.
void WINAPI run_releases(void* value) {
  auto* releases = static_cast<Releases*>(value);
  if (releases == nullptr) return;
  while (!releases->empty()) {
    auto [object, release] = releases->back();
    releases->pop_back();
    release(object);
  }
  delete releases;
}

DWORD releases_slot() {
  static const DWORD slot = [] {
    const DWORD made = FlsAlloc(run_releases);
    // Without a slot nothing can be released safely: the process cannot go on.
    if (made == FLS_OUT_OF_INDEXES) std::abort();
    return made;
  }();
  return slot;
}

}  // namespace

void release_at_thread_exit(void* object, void (*release)(void*)) {
  const DWORD slot = releases_slot();
  auto* releases = static_cast<Releases*>(FlsGetValue(slot));
  if (releases == nullptr) {
    releases = new Releases();
    FlsSetValue(slot, releases);
  }
  releases->emplace_back(object, release);
}

}  // namespace corvanel::system
