#include "engine_link_inbox.h"

#include "system/error_text.h"

namespace corvanel::engine_runtime {
namespace {

constexpr UINT run_tasks_message = WM_APP + 1;
constexpr wchar_t window_class_name[] = L"CorvanelEngineLinkInbox";

// The library's own module, found by an address inside it: the window class
// belongs to the runtime, not to the program that loaded it.
HINSTANCE this_module() {
  static const char marker = 0;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&marker), &module);
  return module;
}

}  // namespace

Result<std::shared_ptr<EngineLinkInbox>> EngineLinkInbox::make() {
  static const ATOM window_class = [] {
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = &EngineLinkInbox::window_procedure;
    description.hInstance = this_module();
    description.lpszClassName = window_class_name;
    return RegisterClassExW(&description);
  }();
  if (window_class == 0) return make_error(system::os_error_text(GetLastError()));
  std::shared_ptr<EngineLinkInbox> inbox(new EngineLinkInbox());
  inbox->window_ =
      CreateWindowExW(0, window_class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, this_module(), nullptr);
  if (inbox->window_ == nullptr) return make_error(system::os_error_text(GetLastError()));
  SetWindowLongPtrW(inbox->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(inbox.get()));
  return inbox;
}

EngineLinkInbox::~EngineLinkInbox() {
  if (window_ != nullptr) DestroyWindow(window_);
}

void EngineLinkInbox::post(std::function<void()> task) {
  MutexLock lock(mutex_);
  if (!accepting_) return;
  tasks_.push_back(std::move(task));
  if (!message_posted_) message_posted_ = PostMessageW(window_, run_tasks_message, 0, 0) != FALSE;
}

void EngineLinkInbox::close() {
  closed_ = true;
  std::deque<std::function<void()>> dropped;
  {
    MutexLock lock(mutex_);
    accepting_ = false;
    dropped.swap(tasks_);
  }
  // Dropped outside the lock: a task's captures may post or close in turn.
}

void EngineLinkInbox::run_posted() {
  // A task may close the inbox or release its owner's last reference.
  const auto keep = shared_from_this();
  {
    MutexLock lock(mutex_);
    message_posted_ = false;
  }
  for (;;) {
    std::function<void()> task;
    {
      MutexLock lock(mutex_);
      if (tasks_.empty() || closed_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      // A task may run a message loop of its own (a caller waiting for a
      // reply inside a callback, a modal window): the tasks behind it must
      // still reach that loop, so a message stands for them before it runs.
      if (!tasks_.empty() && !message_posted_) {
        message_posted_ = PostMessageW(window_, run_tasks_message, 0, 0) != FALSE;
      }
    }
    task();
  }
}

LRESULT CALLBACK EngineLinkInbox::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == run_tasks_message) {
    auto* inbox = reinterpret_cast<EngineLinkInbox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (inbox != nullptr) inbox->run_posted();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace corvanel::engine_runtime
