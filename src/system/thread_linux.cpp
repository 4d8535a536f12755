/*
 * Runs a closure on a pthread with a given stack size and blocks until it ends. The name and
 * closure travel in a heap-allocated ThreadStart, which the creator owns until pthread_create
 * succeeds and the new thread owns from then on.
 */
#include <pthread.h>

#include <cstring>
#include <memory>
#include <string>

#include "system/thread.h"

namespace corvanel::system {
namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> work;
};

void* thread_main(void* argument) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
  // The kernel keeps 15 bytes of a thread's name; the rest is ours to keep.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  start->work();
  return nullptr;
}

std::string system_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

Result<void> run_on_thread_and_join(const std::string& name, std::size_t stack_size, std::function<void()> work) {
  pthread_attr_t attributes;
  if (int code = pthread_attr_init(&attributes); code != 0) return make_error(system_error_text(code));
  // pthread calls return their error number instead of setting errno. The attributes exist by now,
  // so this early exit has to destroy them too.
  if (int code = pthread_attr_setstacksize(&attributes, stack_size); code != 0) {
    pthread_attr_destroy(&attributes);
    return make_error(system_error_text(code));
  }
  auto start = std::make_unique<ThreadStart>(ThreadStart{name, std::move(work)});
  pthread_t thread;
  // Passed with get(), not release(), so that a failed creation still frees the ThreadStart here.
  const int code = pthread_create(&thread, &attributes, thread_main, start.get());
  pthread_attr_destroy(&attributes);
  if (code != 0) return make_error(system_error_text(code));
  (void)start.release();  // the thread owns it now
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace corvanel::system
