// What a thread keeps for itself until it ends (a parser, a few remembered
// values). A thread_local object with a destructor cannot hold it on
// Windows: MinGW's runtime frees a thread's thread_local storage before it
// runs those destructors, so they would run on freed memory (and free what
// it holds a second time). A thread_local pointer, which needs no
// destructor, and a release registered here can.
#pragma once

namespace corvanel::system {

// Calls release(object) on the calling thread when it ends, after the
// thread's own code and before the system frees its storage; objects go in
// the reverse order of their registration.
void release_at_thread_exit(void* object, void (*release)(void*));

// The calling thread's one T, made on first use and released when the
// thread ends.
template <typename T, typename... Arguments>
T& thread_own(Arguments... arguments) {
  thread_local T* own = nullptr;
  if (own == nullptr) {
    own = new T(arguments...);
    release_at_thread_exit(own, [](void* object) { delete static_cast<T*>(object); });
  }
  return *own;
}

}  // namespace corvanel::system
