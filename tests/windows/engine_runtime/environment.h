// The environment: one engine (shared by the environments of a user-data
// folder, through the link), the controllers made in it, and what the SDK
// says of the browser process's end: every web view of it gets
// ProcessFailed (BROWSER_PROCESS_EXITED) and is closed, and the
// environment raises BrowserProcessExited.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "com_object.h"
#include "engine_link.h"
#include "event_handlers.h"
#include "unmodelled_surface.h"

namespace corvanel::engine_runtime {

using Microsoft::WRL::ComPtr;

class Controller;

struct EngineFacts {
  std::wstring version;     // "156.0.8078.159"
  std::wstring user_agent;  // the engine's own
};

class Environment final : public ComObject<Unmodelled<ICoreWebView2Environment10>> {
 public:
  Environment(std::shared_ptr<EngineLink> link, EngineFacts facts, std::wstring user_data_folder);

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase,
                                                      LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
                                                           EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_UserDataFolder(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2ControllerWithOptions(HWND parent, ICoreWebView2ControllerOptions* options,
                                          ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override;

 private:
  ~Environment() override = default;
  void engine_ended(const EngineEnd& end);

  std::shared_ptr<EngineLink> link_;
  EngineFacts facts_;
  std::wstring user_data_folder_;
  std::unique_ptr<EngineLink::Subscription> end_subscription_;
  // Controllers alive (each leaves at its end): the engine's end reaches
  // them. Not counted: they keep the environment, not it them.
  std::set<Controller*> controllers_;
  // Those being made, kept until their creation ends.
  std::map<Controller*, ComPtr<Controller>> pending_;
  EventHandlers<ICoreWebView2NewBrowserVersionAvailableEventHandler> new_version_;
  EventHandlers<ICoreWebView2BrowserProcessExitedEventHandler> browser_exited_;
};

// Every engine the process has opened and still has (for the test exports).
std::vector<std::shared_ptr<EngineLink>> open_engines();

// CreateCoreWebView2EnvironmentWithOptions, from the loader's export.
HRESULT create_environment(PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace corvanel::engine_runtime
