// What the runtime exports besides the loader's entry points: the ledger's
// report and the faults a test makes happen in the engine. A test finds them
// with GetProcAddress on the loaded WebView2Loader.dll.
#pragma once

#include <windows.h>

#ifdef ENGINE_RUNTIME_BUILD
#define ENGINE_RUNTIME_API extern "C" __declspec(dllexport)
#else
#define ENGINE_RUNTIME_API extern "C" __declspec(dllimport)
#endif

// Starts a new account: the next report judges what is made from now on.
ENGINE_RUNTIME_API unsigned long long engine_runtime_checkpoint();
// What is wrong since the checkpoint (UTF-8, one line each), copied into
// buffer; returns its full length, 0 when all is well.
ENGINE_RUNTIME_API int engine_runtime_report(unsigned long long checkpoint, char* buffer, int size);
// Kills (SIGKILL, on the Linux side) the browser process of every engine
// the process has, or every renderer process of them: 1 when there was one.
ENGINE_RUNTIME_API int engine_runtime_kill_browser();
ENGINE_RUNTIME_API int engine_runtime_kill_renderers();
// Kills the browser process of the one engine whose browser has that id
// (a web view's BrowserProcessId), leaving the process's other engines
// alone: 1 when there was one.
ENGINE_RUNTIME_API int engine_runtime_kill_browser_process(unsigned long browser_process_id);
