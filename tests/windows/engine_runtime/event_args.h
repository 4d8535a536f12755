// The arguments of the events the web view and the environment raise: what
// the engine told, read-only except where the SDK lets a handler answer
// (Cancel, Handled).
#pragma once

#include <windows.h>

#include <string>

#include "com_object.h"
#include "unmodelled_surface.h"

namespace corvanel::engine_runtime {

class NavigationStartingArgs final : public ComObject<Unmodelled<ICoreWebView2NavigationStartingEventArgs3>> {
 public:
  NavigationStartingArgs(std::wstring uri, bool user_initiated, bool redirected, UINT64 id);
  bool cancelled() const { return cancel_; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;
  HRESULT STDMETHODCALLTYPE get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND* value) override;

 private:
  std::wstring uri_;
  bool user_initiated_, redirected_;
  UINT64 id_;
  bool cancel_ = false;
};

class ContentLoadingArgs final : public ComObject<Unmodelled<ICoreWebView2ContentLoadingEventArgs>> {
 public:
  ContentLoadingArgs(bool error_page, UINT64 id);
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;

 private:
  bool error_page_;
  UINT64 id_;
};

class SourceChangedArgs final : public ComObject<Unmodelled<ICoreWebView2SourceChangedEventArgs>> {
 public:
  explicit SourceChangedArgs(bool new_document);
  HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* value) override;

 private:
  bool new_document_;
};

class NavigationCompletedArgs final : public ComObject<Unmodelled<ICoreWebView2NavigationCompletedEventArgs2>> {
 public:
  NavigationCompletedArgs(COREWEBVIEW2_WEB_ERROR_STATUS status, bool success, UINT64 id, int http_status);
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) override;

 private:
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
  bool success_;
  UINT64 id_;
  int http_status_;
};

class WebMessageArgs final : public ComObject<Unmodelled<ICoreWebView2WebMessageReceivedEventArgs2>> {
 public:
  // json: the message as the page's JSON.stringify wrote it.
  WebMessageArgs(std::wstring source, std::wstring json);
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override;

 private:
  std::wstring source_, json_;
};

class ProcessFailedArgs final : public ComObject<Unmodelled<ICoreWebView2ProcessFailedEventArgs3>> {
 public:
  ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind, COREWEBVIEW2_PROCESS_FAILED_REASON reason,
                    std::wstring description);
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override;
  HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* value) override;
  HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* value) override;

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason_;
  std::wstring description_;
};

class NewWindowArgs final : public ComObject<Unmodelled<ICoreWebView2NewWindowRequestedEventArgs3>> {
 public:
  NewWindowArgs(std::wstring uri, std::wstring name, bool user_initiated);
  bool handled() const { return handled_; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** value) override;

 private:
  std::wstring uri_, name_;
  bool user_initiated_;
  bool handled_ = false;
};

class BrowserExitedArgs final : public ComObject<Unmodelled<ICoreWebView2BrowserProcessExitedEventArgs>> {
 public:
  BrowserExitedArgs(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind, UINT32 process_id);
  HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* value) override;
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override;

 private:
  COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind_;
  UINT32 process_id_;
};

}  // namespace corvanel::engine_runtime
