// A thread's one object of a kind, lent to one user at a time and kept from
// use to use, so that what it has grown (a parser's buffers, a document's
// lists) is not made again for each text. A lease taken while the thread's
// object is lent out (a read within a read), or asked to own its object,
// gets one of its own that goes with it.
#pragma once

#include <optional>

#include "system/thread_exit.h"

namespace corvanel {

template <typename T>
class ThreadLease {
 public:
  explicit ThreadLease(bool own_wanted = false) {
    if (own_wanted || lent()) {
      own_.emplace();
      return;
    }
    thread_ = &system::thread_own<T>();
    lent() = true;
  }
  ~ThreadLease() {
    if (thread_ != nullptr) lent() = false;
  }
  ThreadLease(const ThreadLease&) = delete;
  ThreadLease& operator=(const ThreadLease&) = delete;

  T& get() { return own_ ? *own_ : *thread_; }

 private:
  static bool& lent() {
    thread_local bool is_lent = false;
    return is_lent;
  }

  T* thread_ = nullptr;
  std::optional<T> own_;
};

}  // namespace corvanel
