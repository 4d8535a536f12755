#include "ui_thread.h"

#include <windows.h>

#include <memory>

namespace corvanel::engine_runtime {
namespace {

constexpr UINT run_task = WM_APP + 1;
constexpr wchar_t window_class[] = L"CorvanelEngineRuntimeTasks";

// The calling thread's task window; the system destroys it with the thread.
thread_local HWND window = nullptr;

LRESULT CALLBACK procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != run_task) return DefWindowProcW(handle, message, wparam, lparam);
  std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
  (*task)();
  return 0;
}

}  // namespace

bool adopt_ui_thread() {
  if (window != nullptr) return true;
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = window_class;
  // The class is the process's: a second thread finds it registered.
  if (RegisterClassExW(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  window = CreateWindowExW(0, window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
  return window != nullptr;
}

bool on_ui_thread() { return window != nullptr; }

void post_to_ui(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  if (window != nullptr && PostMessageW(window, run_task, 0, reinterpret_cast<LPARAM>(owned.get()))) {
    owned.release();
  }
}

}  // namespace corvanel::engine_runtime
