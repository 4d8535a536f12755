// Work handed to the thread that opened a link, from any thread: tasks
// queue here and run on that thread when it next pumps its messages,
// through a message-only window of its own. This is how replies, events and
// the engine's end reach the UI thread, as the real runtime raises
// everything there.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>

#include "common/mutex.h"
#include "common/result.h"

namespace corvanel::engine_runtime {

class EngineLinkInbox : public std::enable_shared_from_this<EngineLinkInbox> {
 public:
  // On the thread the tasks are to run on.
  static Result<std::shared_ptr<EngineLinkInbox>> make();
  ~EngineLinkInbox();
  EngineLinkInbox(const EngineLinkInbox&) = delete;
  EngineLinkInbox& operator=(const EngineLinkInbox&) = delete;

  // From any thread; tasks run in the order posted.
  void post(std::function<void()> task);
  // On the owning thread: tasks not yet run never run, and none posted
  // later does (their owner is going).
  void close();

 private:
  EngineLinkInbox() = default;
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_posted();

  HWND window_ = nullptr;
  bool closed_ = false;  // owning thread only
  Mutex mutex_;
  std::deque<std::function<void()>> tasks_ GUARDED_BY(mutex_);
  // One message in the window's queue stands for every task queued since:
  // a burst of engine events costs a posted message or two, not one each.
  bool message_posted_ GUARDED_BY(mutex_) = false;
  bool accepting_ GUARDED_BY(mutex_) = true;
};

}  // namespace corvanel::engine_runtime
