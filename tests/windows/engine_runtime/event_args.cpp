#include "event_args.h"

#include "common/json.h"
#include "out_values.h"
#include "system/wide_text.h"

namespace corvanel::engine_runtime {

NavigationStartingArgs::NavigationStartingArgs(std::wstring uri, bool user_initiated, bool redirected, UINT64 id)
    : ComObject("NavigationStartingEventArgs",
                {&IID_ICoreWebView2NavigationStartingEventArgs, &IID_ICoreWebView2NavigationStartingEventArgs2,
                 &IID_ICoreWebView2NavigationStartingEventArgs3}),
      uri_(std::move(uri)),
      user_initiated_(user_initiated),
      redirected_(redirected),
      id_(id) {}
HRESULT NavigationStartingArgs::get_Uri(LPWSTR* uri) { return out_string(uri_, uri); }
HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* value) { return out_flag(user_initiated_, value); }
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* value) { return out_flag(redirected_, value); }
HRESULT NavigationStartingArgs::get_Cancel(BOOL* value) { return out_flag(cancel_, value); }
HRESULT NavigationStartingArgs::put_Cancel(BOOL value) {
  cancel_ = value != FALSE;
  return S_OK;
}
HRESULT NavigationStartingArgs::get_NavigationId(UINT64* value) { return out_value(id_, value); }
HRESULT NavigationStartingArgs::get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND* value) {
  return out_value(COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT, value);
}

ContentLoadingArgs::ContentLoadingArgs(bool error_page, UINT64 id)
    : ComObject("ContentLoadingEventArgs", {&IID_ICoreWebView2ContentLoadingEventArgs}),
      error_page_(error_page),
      id_(id) {}
HRESULT ContentLoadingArgs::get_IsErrorPage(BOOL* value) { return out_flag(error_page_, value); }
HRESULT ContentLoadingArgs::get_NavigationId(UINT64* value) { return out_value(id_, value); }

SourceChangedArgs::SourceChangedArgs(bool new_document)
    : ComObject("SourceChangedEventArgs", {&IID_ICoreWebView2SourceChangedEventArgs}), new_document_(new_document) {}
HRESULT SourceChangedArgs::get_IsNewDocument(BOOL* value) { return out_flag(new_document_, value); }

NavigationCompletedArgs::NavigationCompletedArgs(COREWEBVIEW2_WEB_ERROR_STATUS status, bool success, UINT64 id,
                                                 int http_status)
    : ComObject("NavigationCompletedEventArgs",
                {&IID_ICoreWebView2NavigationCompletedEventArgs, &IID_ICoreWebView2NavigationCompletedEventArgs2}),
      status_(status),
      success_(success),
      id_(id),
      http_status_(http_status) {}
HRESULT NavigationCompletedArgs::get_IsSuccess(BOOL* value) { return out_flag(success_, value); }
HRESULT NavigationCompletedArgs::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) {
  return out_value(status_, value);
}
HRESULT NavigationCompletedArgs::get_NavigationId(UINT64* value) { return out_value(id_, value); }
HRESULT NavigationCompletedArgs::get_HttpStatusCode(int* value) { return out_value(http_status_, value); }

WebMessageArgs::WebMessageArgs(std::wstring source, std::wstring json)
    : ComObject("WebMessageReceivedEventArgs",
                {&IID_ICoreWebView2WebMessageReceivedEventArgs, &IID_ICoreWebView2WebMessageReceivedEventArgs2}),
      source_(std::move(source)),
      json_(std::move(json)) {}
HRESULT WebMessageArgs::get_Source(LPWSTR* value) { return out_string(source_, value); }
HRESULT WebMessageArgs::get_WebMessageAsJson(LPWSTR* value) { return out_string(json_, value); }
// The SDK: the message as a string when it is one, E_INVALIDARG otherwise.
HRESULT WebMessageArgs::TryGetWebMessageAsString(LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  auto parsed = json::parse(system::to_utf8(json_));
  if (!parsed || !parsed->is_string()) return E_INVALIDARG;
  return out_string(system::to_wide(parsed->as_string()), value);
}

ProcessFailedArgs::ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind, COREWEBVIEW2_PROCESS_FAILED_REASON reason,
                                     std::wstring description)
    : ComObject("ProcessFailedEventArgs",
                {&IID_ICoreWebView2ProcessFailedEventArgs, &IID_ICoreWebView2ProcessFailedEventArgs2,
                 &IID_ICoreWebView2ProcessFailedEventArgs3}),
      kind_(kind),
      reason_(reason),
      description_(std::move(description)) {}
HRESULT ProcessFailedArgs::get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) {
  return out_value(kind_, value);
}
HRESULT ProcessFailedArgs::get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* value) { return out_value(reason_, value); }
HRESULT ProcessFailedArgs::get_ProcessDescription(LPWSTR* value) { return out_string(description_, value); }

NewWindowArgs::NewWindowArgs(std::wstring uri, std::wstring name, bool user_initiated)
    : ComObject("NewWindowRequestedEventArgs",
                {&IID_ICoreWebView2NewWindowRequestedEventArgs, &IID_ICoreWebView2NewWindowRequestedEventArgs2,
                 &IID_ICoreWebView2NewWindowRequestedEventArgs3}),
      uri_(std::move(uri)),
      name_(std::move(name)),
      user_initiated_(user_initiated) {}
HRESULT NewWindowArgs::get_Uri(LPWSTR* value) { return out_string(uri_, value); }
HRESULT NewWindowArgs::get_Name(LPWSTR* value) { return out_string(name_, value); }
HRESULT NewWindowArgs::get_IsUserInitiated(BOOL* value) { return out_flag(user_initiated_, value); }
HRESULT NewWindowArgs::get_Handled(BOOL* value) { return out_flag(handled_, value); }
HRESULT NewWindowArgs::put_Handled(BOOL value) {
  handled_ = value != FALSE;
  return S_OK;
}
// No web view is ever given to a new window here (put_NewWindow is not
// modelled).
HRESULT NewWindowArgs::get_NewWindow(ICoreWebView2** value) { return out_interface<ICoreWebView2>(nullptr, value); }

BrowserExitedArgs::BrowserExitedArgs(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind, UINT32 process_id)
    : ComObject("BrowserProcessExitedEventArgs", {&IID_ICoreWebView2BrowserProcessExitedEventArgs}),
      kind_(kind),
      process_id_(process_id) {}
HRESULT BrowserExitedArgs::get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* value) {
  return out_value(kind_, value);
}
HRESULT BrowserExitedArgs::get_BrowserProcessId(UINT32* value) { return out_value(process_id_, value); }

}  // namespace corvanel::engine_runtime
