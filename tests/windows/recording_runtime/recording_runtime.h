// A web-view runtime for tests: a library named like the runtime's loader
// that exports its entry point, implements the SDK's interfaces as far as the
// host uses them, records every call in order and lets a test raise what a
// page would (documents, resource requests, web messages, close requests).
// Everything runs on the thread that created the environment, as with the
// real runtime; completions arrive later, through that thread's messages.
#pragma once

#include <windows.h>

#ifdef RECORDING_RUNTIME_BUILD
#define RECORDING_RUNTIME_API extern "C" __declspec(dllexport)
#else
#define RECORDING_RUNTIME_API extern "C" __declspec(dllimport)
#endif

// Which interfaces the runtime offers: the newest the host uses (1), or only
// the first version of each (0). CORVANEL_RECORDING_RUNTIME_FLAVOUR=base in
// the environment picks the base flavour for a whole process.
RECORDING_RUNTIME_API void recording_runtime_set_newest(int newest);
// Environment creation completes with this result (S_OK: an environment).
RECORDING_RUNTIME_API void recording_runtime_set_environment_result(HRESULT result);
RECORDING_RUNTIME_API void recording_runtime_reset();
// How many visible top-level windows the asking thread had when the
// environment was last asked for.
RECORDING_RUNTIME_API int recording_runtime_windows_when_environment_asked();

// The calls so far, one line each ("Settings::put_IsStatusBarEnabled 0").
// CORVANEL_RECORDING_RUNTIME_LOG names a file that gets each line as well.
RECORDING_RUNTIME_API int recording_runtime_call_count();
RECORDING_RUNTIME_API const char* recording_runtime_call(int index);
// Scripts added for new documents, and scripts run in the document.
RECORDING_RUNTIME_API int recording_runtime_document_script_count();
RECORDING_RUNTIME_API const wchar_t* recording_runtime_document_script(int index);
RECORDING_RUNTIME_API int recording_runtime_executed_script_count();
RECORDING_RUNTIME_API const wchar_t* recording_runtime_executed_script(int index);

// Whether a web view exists and has not been closed.
RECORDING_RUNTIME_API int recording_runtime_has_webview();
// A navigation to url: NavigationStarting, then (unless cancelled) the new
// document's ContentLoading and NavigationCompleted. 0 when cancelled.
RECORDING_RUNTIME_API int recording_runtime_load_document(const wchar_t* url);
// A navigation to url that fails with a COREWEBVIEW2_WEB_ERROR_STATUS:
// NavigationStarting, then NavigationCompleted unsuccessful. 0 when
// cancelled.
RECORDING_RUNTIME_API int recording_runtime_fail_document(const wchar_t* url, int web_error_status);
// A resource request matching the filters; header_lines as "Name: value\n"
// lines. Returns the exchange's number. With content_fails the request's body
// stream cannot be read.
RECORDING_RUNTIME_API int recording_runtime_raise_request(const wchar_t* method, const wchar_t* uri,
                                                          const wchar_t* header_lines, const unsigned char* body,
                                                          int body_size, int content_fails);
// The answer to an exchange: 1 once a response has been set and, where a
// deferral was taken, completed; 0 while it is pending. body is null and
// has_stream 0 when the response has no content stream.
RECORDING_RUNTIME_API int recording_runtime_response(int exchange, int* status, const wchar_t** reason,
                                                     const wchar_t** header_lines, const unsigned char** body,
                                                     int* body_size, int* has_stream);
// A web message from a document; a null text is a message that is not a
// string.
RECORDING_RUNTIME_API void recording_runtime_raise_message(const wchar_t* source, const wchar_t* text);
// The page called window.close().
RECORDING_RUNTIME_API void recording_runtime_raise_close_request();
// Raises ProcessFailed with that COREWEBVIEW2_PROCESS_FAILED_KIND; the
// browser process's kind closes the web view first, as the SDK says.
RECORDING_RUNTIME_API void recording_runtime_raise_process_failure(int kind);
