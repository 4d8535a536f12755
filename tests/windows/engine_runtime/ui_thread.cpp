#include "ui_thread.h"

#include <windows.h>

#include <atomic>
#include <memory>

namespace corvanel::engine_runtime {
namespace {

constexpr UINT run_task = WM_APP + 1;

std::atomic<HWND> window{nullptr};
std::atomic<DWORD> thread_id{0};

LRESULT CALLBACK procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != run_task) return DefWindowProcW(handle, message, wparam, lparam);
  std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
  (*task)();
  return 0;
}

}  // namespace

bool adopt_ui_thread() {
  if (window.load() != nullptr) return true;
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"CorvanelEngineRuntimeTasks";
  RegisterClassExW(&type);
  HWND made =
      CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
  if (made == nullptr) return false;
  thread_id = GetCurrentThreadId();
  window = made;
  return true;
}

bool on_ui_thread() { return thread_id.load() == GetCurrentThreadId(); }

void post_to_ui(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  HWND target = window.load();
  if (target != nullptr && PostMessageW(target, run_task, 0, reinterpret_cast<LPARAM>(owned.get()))) {
    owned.release();
  }
}

}  // namespace corvanel::engine_runtime
