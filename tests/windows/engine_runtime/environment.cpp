#include "environment.h"
#include "com_ptr.h"

#include <simdjson.h>

#include <mutex>

#include "common/json.h"
#include "controller.h"
#include "controller_options.h"
#include "event_args.h"
#include "out_values.h"
#include "resource_requests.h"
#include "system/wide_text.h"
#include "ui_thread.h"
#include "webview.h"

namespace corvanel::engine_runtime {
namespace {

std::vector<std::weak_ptr<EngineLink>>& engines() {
  static std::vector<std::weak_ptr<EngineLink>> all;
  return all;
}

std::string_view string_at(Element element, std::string_view key) {
  std::string_view value;
  if (element[key].get(value) != simdjson::SUCCESS) return {};
  return value;
}

// The string an options getter hands out, freed as the SDK's caller must.
std::wstring take_option(HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*),
                         ICoreWebView2EnvironmentOptions* options) {
  LPWSTR value = nullptr;
  if (options == nullptr || FAILED((options->*getter)(&value)) || value == nullptr) return {};
  std::wstring text = value;
  CoTaskMemFree(value);
  return text;
}

// The real runtime's default: "<program>.WebView2" beside the program.
std::wstring default_user_data_folder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring program(path, length);
  if (auto dot = program.rfind(L'.'); dot != std::wstring::npos) program.resize(dot);
  return program + L".WebView2";
}

// "Chrome/156.0.8078.159" -> "156.0.8078.159"
std::wstring version_of(std::string_view product) {
  if (auto slash = product.find('/'); slash != std::string_view::npos) product.remove_prefix(slash + 1);
  return system::to_wide(product);
}

}  // namespace

std::vector<std::shared_ptr<EngineLink>> open_engines() {
  std::vector<std::shared_ptr<EngineLink>> open;
  for (const auto& engine : engines()) {
    if (auto link = engine.lock(); link && !link->ended()) open.push_back(std::move(link));
  }
  return open;
}

Environment::Environment(std::shared_ptr<EngineLink> link, EngineFacts facts, std::wstring user_data_folder)
    : ComObject("Environment",
                {&IID_ICoreWebView2Environment, &IID_ICoreWebView2Environment2, &IID_ICoreWebView2Environment3,
                 &IID_ICoreWebView2Environment4, &IID_ICoreWebView2Environment5, &IID_ICoreWebView2Environment6,
                 &IID_ICoreWebView2Environment7, &IID_ICoreWebView2Environment8, &IID_ICoreWebView2Environment9,
                 &IID_ICoreWebView2Environment10}),
      link_(std::move(link)),
      facts_(std::move(facts)),
      user_data_folder_(std::move(user_data_folder)) {
  // The subscription holds no count: the environment ends it as it goes.
  end_subscription_ = link_->on_end([this](const EngineEnd& end) { engine_ended(end); });
}

void Environment::engine_ended(const EngineEnd& end) {
  ComPtr<Environment> keep(this);
  const auto controllers = controllers_;
  for (Controller* controller : controllers) controller->browser_gone();
  const UINT32 process_id = static_cast<UINT32>(link_->browser_process_id());
  post_to_ui([keep, asked = end.asked, process_id] {
    ComPtr<BrowserExitedArgs> args;
    args = adopt(new BrowserExitedArgs(
        asked ? COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL : COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED,
        process_id));
    keep->browser_exited_.raise(static_cast<ICoreWebView2Environment*>(keep.Get()), args.Get());
  });
}

HRESULT Environment::CreateCoreWebView2Controller(HWND parent,
                                                  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  return CreateCoreWebView2ControllerWithOptions(parent, nullptr, handler);
}

HRESULT Environment::CreateCoreWebView2ControllerWithOptions(
    HWND parent, ICoreWebView2ControllerOptions* options,
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  if (parent == nullptr || !IsWindow(parent)) return E_INVALIDARG;
  if (link_->ended()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  WebViewLaunch launch;
  launch.link = link_;
  launch.environment = this;
  launch.engine_user_agent = facts_.user_agent;
  COREWEBVIEW2_COLOR background{255, 255, 255, 255};
  if (options != nullptr) {
    LPWSTR name = nullptr;
    if (SUCCEEDED(options->get_ProfileName(&name)) && name != nullptr) launch.profile_name = name;
    CoTaskMemFree(name);
    BOOL in_private = FALSE;
    if (SUCCEEDED(options->get_IsInPrivateModeEnabled(&in_private))) launch.in_private = in_private != FALSE;
    ComPtr<ICoreWebView2ControllerOptions3> options3;
    if (SUCCEEDED(options->QueryInterface(IID_ICoreWebView2ControllerOptions3,
                                          reinterpret_cast<void**>(options3.GetAddressOf())))) {
      options3->get_DefaultBackgroundColor(&background);
    }
  }
  launch.profile_path = user_data_folder_ + L"\\EBWebView\\" +
                        (launch.profile_name.empty() ? std::wstring(L"Default") : launch.profile_name);
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done(handler);
  ComPtr<Environment> self(this);
  ComPtr<Controller> controller;
  controller =
      adopt(new Controller(parent, std::move(launch), background, [self, done](HRESULT result, Controller* made) {
        done->Invoke(result, made);
        if (made != nullptr) self->pending_.erase(made);
      }));
  Controller* raw = controller.Get();
  controllers_.insert(raw);
  controller->when_ended([this, raw] {
    controllers_.erase(raw);
    // Its creation may have ended without a controller (E_ABORT, a failure).
    if (auto found = pending_.find(raw); found != pending_.end()) {
      auto keep = std::move(found->second);
      pending_.erase(found);
      post_to_ui([keep] {});  // released from the loop, not inside its own end
    }
  });
  pending_[raw] = controller;
  controller->start();
  return S_OK;
}

HRESULT Environment::CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) {
  if (options == nullptr) return E_POINTER;
  *options = new ControllerOptions;
  return S_OK;
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase,
                                               LPCWSTR headers, ICoreWebView2WebResourceResponse** response) {
  return create_web_resource_response(content, status_code, reason_phrase, headers, response);
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* value) { return out_string(facts_.version, value); }
HRESULT Environment::get_UserDataFolder(LPWSTR* value) { return out_string(user_data_folder_, value); }

// No new engine version ever arrives during a test.
HRESULT Environment::add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
                                                    EventRegistrationToken* token) {
  return new_version_.add(handler, token);
}
HRESULT Environment::remove_NewBrowserVersionAvailable(EventRegistrationToken token) {
  return new_version_.remove(token);
}
HRESULT Environment::add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                              EventRegistrationToken* token) {
  return browser_exited_.add(handler, token);
}
HRESULT Environment::remove_BrowserProcessExited(EventRegistrationToken token) { return browser_exited_.remove(token); }

HRESULT create_environment(PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  if (!adopt_ui_thread()) return HRESULT_FROM_WIN32(GetLastError());
  EngineLaunch launch;
  launch.user_data_folder = user_data_folder != nullptr && *user_data_folder != L'\0' ? std::wstring(user_data_folder)
                                                                                      : default_user_data_folder();
  launch.additional_arguments = take_option(&ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments, options);
  launch.language = take_option(&ICoreWebView2EnvironmentOptions::get_Language, options);
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(handler);
  const std::wstring folder = launch.user_data_folder;
  EngineLink::open(std::move(launch), [done, folder](Result<std::shared_ptr<EngineLink>> opened) {
    if (!opened) {
      // As the loader finds no runtime.
      post_to_ui([done] { done->Invoke(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr); });
      return;
    }
    std::shared_ptr<EngineLink> link = std::move(*opened);
    engines().push_back(link);
    // Targets' titles reach the web views through the browser's target
    // events.
    link->send("", "Target.setDiscoverTargets", R"({"discover":true})");
    link->send("", "Browser.getVersion", "{}", [done, folder, link](const Reply& reply) {
      if (!reply.ok()) {
        post_to_ui([done] { done->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr); });
        return;
      }
      EngineFacts facts{version_of(string_at(reply.result, "product")),
                        system::to_wide(string_at(reply.result, "userAgent"))};
      ComPtr<Environment> environment;
      environment = adopt(new Environment(link, std::move(facts), folder));
      post_to_ui([done, environment] { done->Invoke(S_OK, environment.Get()); });
    });
  });
  return S_OK;
}

}  // namespace corvanel::engine_runtime
