#include "system/thread_exit.h"

#include <utility>
#include <vector>

namespace corvanel::system {
namespace {

// glibc runs thread_local destructors while the thread's storage is intact.
struct Releases {
  std::vector<std::pair<void*, void (*)(void*)>> pending;
  ~Releases() {
    while (!pending.empty()) {
      auto [object, release] = pending.back();
      pending.pop_back();
      release(object);
    }
  }
};

}  // namespace

void release_at_thread_exit(void* object, void (*release)(void*)) {
  thread_local Releases releases;
  releases.pending.emplace_back(object, release);
}

}  // namespace corvanel::system
