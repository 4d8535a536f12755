#include <windows.h>

#include "support/current_thread.h"
#include "system/wide_text.h"

namespace corvanel::test_support {

std::string current_thread_name() {
  // Looked up at run time, as the program sets it (thread_win.cpp).
  using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  auto get_description = reinterpret_cast<GetThreadDescriptionFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  PWSTR description = nullptr;
  if (get_description == nullptr || FAILED(get_description(GetCurrentThread(), &description))) return {};
  std::string name = system::to_utf8(description);
  LocalFree(description);
  return name;
}

std::size_t current_thread_stack_size() {
  // The whole reserved range, as the thread was created with it.
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return static_cast<std::size_t>(high - low);
}

}  // namespace corvanel::test_support
