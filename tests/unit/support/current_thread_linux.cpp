/*
 * Reads the calling thread's name and stack size back through pthread calls, for the tests on
 * Linux.
 */
#include <pthread.h>

#include "support/current_thread.h"

namespace corvanel::test_support {

std::string current_thread_name() {
  // Room for the longest name, 15 bytes, and its terminating zero.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

std::size_t current_thread_stack_size() {
  std::size_t size = 0;
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

}  // namespace corvanel::test_support
