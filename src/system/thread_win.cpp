#include <windows.h>

#include <exception>
#include <memory>
#include <string>

#include "system/error_text.h"
#include "system/thread.h"
#include "system/wide_text.h"

namespace corvanel::system {
namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> work;
};

// SetThreadDescription exists from Windows 10 1607 on; older systems run the
// thread unnamed.
void name_current_thread(const std::string& name) {
  using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  auto set_description =
      reinterpret_cast<SetThreadDescriptionFunction>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set_description != nullptr) set_description(GetCurrentThread(), to_wide(name).c_str());
}

DWORD WINAPI thread_main(void* argument) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
  name_current_thread(start->name);
  // An exception must not cross the system's thread entry, which would end
  // the process unreported: the work is left undone, and its caller, which
  // reports failures, catches what it can name.
  try {
    start->work();
  } catch (...) {
  }
  return 0;
}

}  // namespace

Result<void> run_on_thread_and_join(const std::string& name, std::size_t stack_size, std::function<void()> work) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{name, std::move(work)});
  HANDLE thread = CreateThread(nullptr, stack_size, thread_main, start.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return make_error(os_error_text(GetLastError()));
  (void)start.release();  // the thread owns it now
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace corvanel::system
