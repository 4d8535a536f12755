// What the engine-backed runtime's tests share: the runtime loaded from
// beside the program (as the host's loader finds it), the thread's messages
// run until something happened, strings taken from the SDK, the ledger's
// report, and one environment (so one engine) for the whole program.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <functional>
#include <string>

#include "WebView2.h"
#include "system/wide_text.h"
#include "window/win32/com_handler.h"

namespace corvanel::engine_runtime_test {

struct Runtime {
  HMODULE library = nullptr;
  decltype(&CreateCoreWebView2EnvironmentWithOptions) create = nullptr;
  unsigned long long (*checkpoint)() = nullptr;
  int (*report)(unsigned long long, char*, int) = nullptr;
  int (*kill_browser)() = nullptr;
  int (*kill_renderers)() = nullptr;
};

inline const Runtime& runtime() {
  static const Runtime loaded = [] {
    Runtime r;
    // Its own imports come from the system folder, as the real loader's do.
    r.library = LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                               LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (r.library == nullptr) return r;
    const auto find = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(r.library, name)); };
    r.create = reinterpret_cast<decltype(r.create)>(find("CreateCoreWebView2EnvironmentWithOptions"));
    r.checkpoint = reinterpret_cast<decltype(r.checkpoint)>(find("engine_runtime_checkpoint"));
    r.report = reinterpret_cast<decltype(r.report)>(find("engine_runtime_report"));
    r.kill_browser = reinterpret_cast<decltype(r.kill_browser)>(find("engine_runtime_kill_browser"));
    r.kill_renderers = reinterpret_cast<decltype(r.kill_renderers)>(find("engine_runtime_kill_renderers"));
    return r;
  }();
  return loaded;
}

// Runs the thread's messages until done() or the deadline.
inline bool pump_until(const std::function<bool()>& done, DWORD milliseconds = 20000) {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  while (!done()) {
    if (GetTickCount64() > deadline) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

inline void pump_for(DWORD milliseconds) {
  const ULONGLONG until = GetTickCount64() + milliseconds;
  pump_until([&] { return GetTickCount64() >= until; }, milliseconds + 1000);
}

inline std::string take(LPWSTR text) {
  std::string utf8 = text == nullptr ? std::string() : system::to_utf8(text);
  CoTaskMemFree(text);
  return utf8;
}

// What the ledger finds wrong since the checkpoint; empty when all is well.
inline std::string ledger_report(unsigned long long since) {
  if (runtime().report == nullptr) return "no ledger: the runtime was not loaded";
  std::string text(16384, '\0');
  const int length = runtime().report(since, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::min<int>(length, static_cast<int>(text.size()) - 1)));
  return text;
}

// The program's environment, made at first use and kept to the end: its
// user-data folder is the one every test of the program uses, so that they
// share one engine.
inline ICoreWebView2Environment* shared_environment() {
  static const Microsoft::WRL::ComPtr<ICoreWebView2Environment> shared = [] {
    Microsoft::WRL::ComPtr<ICoreWebView2Environment> made;
    if (runtime().create == nullptr) return made;
    HRESULT result = E_FAIL;
    bool done = false;
    auto handler = window::win32::make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [&](HRESULT outcome, ICoreWebView2Environment* environment) {
          result = outcome;
          made = environment;
          done = true;
          return S_OK;
        });
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring user_data = std::wstring(folder) + L"corvanel-core-test";
    if (SUCCEEDED(runtime().create(nullptr, user_data.c_str(), nullptr, handler.Get()))) {
      pump_until([&] { return done; }, 60000);
    }
    if (FAILED(result)) made.Reset();
    return made;
  }();
  return shared.Get();
}

}  // namespace corvanel::engine_runtime_test
