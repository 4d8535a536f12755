// The runtime's web view: environment (asked for ahead when it could be),
// controller and web view created in order, each asynchronous step awaited
// while window messages keep flowing, then set up step by step before the
// first navigation, with the document scripts awaited together.
#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "WebView2.h"
#include "common/log.h"
#include "system/wide_text.h"
#include "window/custom_scheme_url.h"
#include "window/ipc_script.h"
#include "window/win32/com_handler.h"
#include "window/win32/message_wait.h"
#include "window/win32/resource_router.h"
#include "window/win32/runtime_completion.h"
#include "window/win32/runtime_environment.h"
#include "window/win32/web_error_status.h"
#include "window/win32/webview.h"
#include "window/win32/webview_settings.h"
#include "window/win32/win32_test_access.h"

namespace corvanel::window::win32 {
namespace {

constexpr std::string_view log_target = "corvanel::win32";

// Makes a controller in the container window and waits for it. The private-mode choice travels in
// controller options, which exist from ICoreWebView2Environment10 on; a runtime without that
// interface gets the plain call, which takes no options.
Result<ComPtr<ICoreWebView2Controller>> create_controller(ICoreWebView2Environment* environment, HWND container,
                                                          bool incognito) {
  auto completion = std::make_shared<Completion<ICoreWebView2Controller>>();
  auto handler = completion_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, completion);
  ComPtr<ICoreWebView2Environment10> environment10;
  if (SUCCEEDED(environment->QueryInterface(IID_ICoreWebView2Environment10,
                                            reinterpret_cast<void**>(environment10.GetAddressOf())))) {
    ComPtr<ICoreWebView2ControllerOptions> controller_options;
    if (HRESULT result = environment10->CreateCoreWebView2ControllerOptions(&controller_options); FAILED(result)) {
      return webview_error(result);
    }
    if (HRESULT result = controller_options->put_IsInPrivateModeEnabled(incognito ? TRUE : FALSE); FAILED(result)) {
      return webview_error(result);
    }
    // The call that starts the work runs while the arguments of await are evaluated. await
    // receives its HRESULT and waits only if the start succeeded, so both kinds of failure come
    // back the same way.
    return await(completion, environment10->CreateCoreWebView2ControllerWithOptions(
                                 container, controller_options.Get(), handler.Get()));
  }
  return await(completion, environment->CreateCoreWebView2Controller(container, handler.Get()));
}

// Document-creation scripts, handed to the runtime one after another and
// awaited together: a script is sure to run in a document only once the
// runtime has confirmed it, but waiting for each in turn would cost the
// first navigation a round trip a script.
class DocumentScripts {
 public:
  // Hands over one script without waiting. The runtime confirms with a script id, which is not
  // kept, so the completion's value stays empty and only done and result count. The handler shares
  // the completion, so a confirmation that arrives after this object has gone still has somewhere
  // to write.
  HRESULT add(ICoreWebView2* webview, const std::string& source) {
    auto completion = std::make_shared<Completion<IUnknown>>();
    auto handler = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
        [completion](HRESULT result, LPCWSTR) {
          completion->done = true;
          completion->result = result;
          return S_OK;
        });
    const std::wstring script = system::to_wide(source);
    const HRESULT started = webview->AddScriptToExecuteOnDocumentCreated(script.c_str(), handler.Get());
    // A script refused at once is not queued, since wait would otherwise go on waiting for its
    // confirmation.
    if (SUCCEEDED(started)) pending_.push_back(std::move(completion));
    return started;
  }

  // Until the runtime has confirmed every script; the first refusal is the
  // error.
  Result<void> wait() const {
    const auto all_done = [&] {
      return std::all_of(pending_.begin(), pending_.end(), [](const auto& completion) { return completion->done; });
    };
    if (!wait_dispatching_messages(all_done)) return make_error(quit_while_waiting);
    // Goes in the order the scripts were added, not the order they were confirmed: if the second
    // and third were refused and the third answered first, the second's error is returned.
    for (const auto& completion : pending_) {
      if (FAILED(completion->result)) return webview_error(completion->result);
    }
    return {};
  }

 private:
  std::vector<std::shared_ptr<Completion<IUnknown>>> pending_;
};

// Takes over a string the runtime allocated and frees it, so the caller must not use the pointer
// again. Null gives an empty string, and CoTaskMemFree accepts null.
std::string take_text(LPWSTR text) {
  std::string utf8 = text == nullptr ? std::string() : system::to_utf8(text);
  CoTaskMemFree(text);
  return utf8;
}

// The address the web view shows now, or an empty string when the runtime will not give it.
std::string document_url(ICoreWebView2* webview) {
  LPWSTR source = nullptr;
  if (FAILED(webview->get_Source(&source))) return {};
  return take_text(source);
}

class RuntimeWebView final : public WebView {
 public:
  RuntimeWebView(WebViewSite site, WebViewOptions options) : site_(std::move(site)), options_(std::move(options)) {}

  ~RuntimeWebView() override {
    *alive_ = false;
    // With the flag already down, events raised from here on do nothing. Dropping the router also
    // cuts off responders that scheme handlers still keep: they can no longer lock it, and their
    // answers are discarded.
    router_.reset();
    // There is no controller when create failed before making one.
    if (controller_) controller_->Close();
  }

  Result<void> create() {
    auto environment = runtime_environment(options_, std::move(site_.prepared_environment));
    if (!environment) return std::move(environment).error();
    environment_ = std::move(*environment);
    auto controller = create_controller(environment_.Get(), site_.container, options_.incognito);
    if (!controller) return std::move(controller).error();
    controller_ = std::move(*controller);
    if (HRESULT result = controller_->get_CoreWebView2(&webview_); FAILED(result)) return webview_error(result);
    RECT client{};
    GetClientRect(site_.container, &client);
    if (HRESULT result = controller_->put_Bounds(client); FAILED(result)) return webview_error(result);
    return set_up();
  }

  Result<void> evaluate_script(const std::string& script) override {
    const std::wstring text = system::to_wide(script);
    // The result is not wanted, but the runtime needs somewhere to send it.
    if (!ignore_result_) {
      ignore_result_ = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
          IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; });
    }
    const HRESULT result = webview_->ExecuteScript(text.c_str(), ignore_result_.Get());
    if (FAILED(result)) return webview_error(result);
    return {};
  }
  Result<void> navigate(const std::string& url) override {
    const std::wstring target = system::to_wide(to_engine_url(url, scheme_names(options_), options_.https_scheme));
    if (const HRESULT result = webview_->Navigate(target.c_str()); FAILED(result)) return webview_error(result);
    return {};
  }
  void set_bounds(const RECT& bounds) override { controller_->put_Bounds(bounds); }
  void parent_moved() override { controller_->NotifyParentWindowPositionChanged(); }
  void focus() override { controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }
  void set_color_scheme(Theme theme) override {
    // Nobody to tell but the log: the page keeps the scheme it had.
    if (HRESULT result = apply_color_scheme(webview_.Get(), theme); FAILED(result)) {
      log::record(log::Level::warn, log_target, "the colour scheme was not changed: " + webview_error(result).message);
    }
  }
  void reload_unresponsive() override {
    ++probe_;
    probing_ = false;
    webview_->Reload();
  }

  // What the tests read (win32_test_access.h).
  ICoreWebView2* core_webview() const { return webview_.Get(); }
  std::size_t held_request_count() const { return router_ ? router_->held_count() : 0; }

 private:
  Result<void> set_up() {
    if (HRESULT result = apply_color_scheme(webview_.Get(), site_.theme); FAILED(result)) return webview_error(result);
    if (HRESULT result = apply_background(controller_.Get(), options_); FAILED(result)) return webview_error(result);
    if (HRESULT result = apply_settings(webview_.Get(), options_); FAILED(result)) return webview_error(result);
    if (HRESULT result = add_handlers(); FAILED(result)) return webview_error(result);
    DocumentScripts scripts;
    if (HRESULT result = scripts.add(webview_.Get(), std::string(ipc_script)); FAILED(result)) {
      return webview_error(result);
    }
    if (HRESULT result = add_message_handler(); FAILED(result)) return webview_error(result);
    if (!site_.known_scheme_names.empty() || site_.intercepted_origins != nullptr) {
      router_ = std::make_unique<ResourceRouter>(environment_, options_, site_.post, site_.known_scheme_names,
                                                 site_.intercepted_origins);
      if (HRESULT result = router_->add_filters(webview_.Get()); FAILED(result)) return webview_error(result);
      if (HRESULT result = add_request_handler(); FAILED(result)) return webview_error(result);
    }
    for (const auto& script : options_.initialization_scripts) {
      if (HRESULT result = scripts.add(webview_.Get(), script.source); FAILED(result)) return webview_error(result);
    }
    if (auto added = scripts.wait(); !added) return added;
    if (options_.drag_drop_handling) {
      if (HRESULT result = disallow_external_drop(controller_.Get()); FAILED(result)) return webview_error(result);
    }
    if (HRESULT result = navigate(); FAILED(result)) return webview_error(result);
    if (HRESULT result = controller_->put_IsVisible(options_.visible ? TRUE : FALSE); FAILED(result)) {
      return webview_error(result);
    }
    return {};
  }

  // Each handler checks that the web view is still there: the runtime may
  // hold on to a handler after Close().
  template <typename Interface, typename Function>
  ComPtr<Interface> handler(REFIID iid, Function function) {
    // The flag is captured as a shared pointer, so it can still be read when the object has gone;
    // function, which uses this, is reached only after the check. The runtime is told S_OK
    // whatever function met, so a handler has to deal with its own failures.
    return make_handler<Interface>(iid, [alive = alive_, function](auto... args) -> HRESULT {
      if (!*alive) return S_OK;
      function(args...);
      return S_OK;
    });
  }

  HRESULT add_handlers() {
    EventRegistrationToken token{};
    HRESULT result = webview_->add_WindowCloseRequested(
        handler<ICoreWebView2WindowCloseRequestedEventHandler>(
            IID_ICoreWebView2WindowCloseRequestedEventHandler,
            [this](ICoreWebView2*, IUnknown*) {
              if (site_.on_close_requested) site_.on_close_requested();
            })
            .Get(),
        &token);
    if (FAILED(result)) return result;
    result = webview_->add_ContentLoading(
        handler<ICoreWebView2ContentLoadingEventHandler>(IID_ICoreWebView2ContentLoadingEventHandler,
                                                         [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                                                           if (router_) router_->document_replaced();
                                                           if (options_.page_load_hook)
                                                             options_.page_load_hook(PageLoad::started,
                                                                                     document_url(webview_.Get()));
                                                         })
            .Get(),
        &token);
    if (FAILED(result)) return result;
    result = webview_->add_NavigationCompleted(
        handler<ICoreWebView2NavigationCompletedEventHandler>(
            IID_ICoreWebView2NavigationCompletedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
              std::string url = take_started_navigation(args);
              if (options_.page_load_hook) options_.page_load_hook(PageLoad::finished, document_url(webview_.Get()));
              on_navigation_completed(args, std::move(url));
              // A navigation that ended while a later one is under way: the
              // runtime's scripts still go to the later one's document.
              if (!started_navigations_.empty() && options_.navigation_started_hook) {
                options_.navigation_started_hook(started_navigations_.begin()->second);
              }
            })
            .Get(),
        &token);
    if (FAILED(result)) return result;
    result = add_process_failed_handler();
    if (FAILED(result)) return result;
    return webview_->add_NavigationStarting(
        handler<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
              // One whose address cannot be read cannot be judged and goes
              // ahead; it still ends the document shown.
              LPWSTR uri = nullptr;
              const bool read = SUCCEEDED(args->get_Uri(&uri));
              std::string url = read ? take_text(uri) : std::string();
              if (read && options_.navigation_hook && !options_.navigation_hook(url)) {
                args->put_Cancel(TRUE);
                return;
              }
              // From here on ExecuteScript runs in the document this
              // navigation makes, as the SDK says.
              if (options_.navigation_started_hook) options_.navigation_started_hook(url);
              UINT64 id = 0;
              if (SUCCEEDED(args->get_NavigationId(&id))) started_navigations_[id] = std::move(url);
            })
            .Get(),
        &token);
  }

  // The top document's renderer went: the runtime makes a new one by itself
  // and shows its own error page there; what comes next is the host's to
  // say. A frame's renderer, or one that does not answer, is not this. The
  // browser process going closes the web view for good: only a new one,
  // from a new environment, shows anything again.
  HRESULT add_process_failed_handler() {
    EventRegistrationToken token{};
    return webview_->add_ProcessFailed(
        handler<ICoreWebView2ProcessFailedEventHandler>(
            IID_ICoreWebView2ProcessFailedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
              COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
              if (FAILED(args->get_ProcessFailedKind(&kind))) return;
              if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED && options_.renderer_gone_hook) {
                options_.renderer_gone_hook();
              }
              if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
                if (router_) router_->browser_gone();
                if (site_.on_browser_gone) site_.on_browser_gone();
              }
              if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) on_unresponsive();
            })
            .Get(),
        &token);
  }

  // The runtime repeats the report every few seconds while the renderer
  // does not answer, and tells nothing when it answers again: a script of
  // ours, which can only run once it does, tells that.
  void on_unresponsive() {
    if (options_.renderer_unresponsive_hook) options_.renderer_unresponsive_hook(true);
    if (probing_) return;
    probing_ = true;
    const std::uint64_t probe = probe_;
    auto answered = handler<ICoreWebView2ExecuteScriptCompletedHandler>(IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                                                        [this, probe](HRESULT, LPCWSTR) {
                                                                          if (probe != probe_ || !probing_) return;
                                                                          probing_ = false;
                                                                          if (options_.renderer_unresponsive_hook)
                                                                            options_.renderer_unresponsive_hook(false);
                                                                        });
    if (FAILED(webview_->ExecuteScript(L"0", answered.Get()))) probing_ = false;
  }

  // The address a navigation that ended was going to; it is under way no
  // more.
  std::string take_started_navigation(ICoreWebView2NavigationCompletedEventArgs* args) {
    UINT64 id = 0;
    if (FAILED(args->get_NavigationId(&id))) return {};
    auto found = started_navigations_.find(id);
    if (found == started_navigations_.end()) return {};
    std::string url = std::move(found->second);
    started_navigations_.erase(found);
    return url;
  }

  // A main document that failed to load (url: where it was going): the hook
  // may name a page to show in place of the runtime's own error page.
  void on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args, std::string url) {
    BOOL success = TRUE;
    if (!options_.load_failure_hook || FAILED(args->get_IsSuccess(&success)) || success) return;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    if (FAILED(args->get_WebErrorStatus(&status))) return;
    if (url.empty()) url = document_url(webview_.Get());
    auto page = options_.load_failure_hook(LoadFailure{std::move(url), load_error_of(status), load_error_detail(status)});
    if (!page) return;
    const std::wstring target = system::to_wide(to_engine_url(*page, scheme_names(options_), options_.https_scheme));
    webview_->Navigate(target.c_str());
  }

  HRESULT add_message_handler() {
    EventRegistrationToken token{};
    return webview_->add_WebMessageReceived(
        handler<ICoreWebView2WebMessageReceivedEventHandler>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
              LPWSTR message = nullptr;
              // A message that is not a string is not a bridge message.
              if (FAILED(args->TryGetWebMessageAsString(&message)) || message == nullptr) return;
              std::string text = take_text(message);
              LPWSTR source = nullptr;
              std::string source_url = SUCCEEDED(args->get_Source(&source)) ? take_text(source) : std::string();
              // Only the top document's messages arrive here, and answers
              // to it need no reply of their own.
              if (options_.web_message_handler) options_.web_message_handler(source_url, std::move(text), {});
            })
            .Get(),
        &token);
  }

  // Needs the router's filters as well: the runtime raises this event only for addresses that
  // match one. set_up therefore calls it only when there are custom schemes.
  HRESULT add_request_handler() {
    EventRegistrationToken token{};
    return webview_->add_WebResourceRequested(
        handler<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
              if (router_) router_->on_request(args);
            })
            .Get(),
        &token);
  }

  // The address goes through the same conversion as a page named by load_failure_hook. The result
  // says only whether the navigation could begin; a load that fails later is seen in
  // on_navigation_completed.
  HRESULT navigate() {
    const std::wstring url =
        system::to_wide(to_engine_url(options_.url, scheme_names(options_), options_.https_scheme));
    return webview_->Navigate(url.c_str());
  }

  WebViewSite site_;
  WebViewOptions options_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  std::unique_ptr<ResourceRouter> router_;
  ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> ignore_result_;
  // The script that tells a silent renderer answering again, while one is
  // awaited; numbered so that a reload's end of it is not taken for that.
  bool probing_ = false;
  std::uint64_t probe_ = 0;
  // The address of each navigation under way, by the runtime's id: a failed
  // one is reported with the address it was going to.
  std::map<UINT64, std::string> started_navigations_;
};

}  // namespace

// When create fails part way, the object is destroyed on return, and its destructor closes a
// controller that had already been made.
Result<std::unique_ptr<WebView>> create_runtime_webview(WebViewSite site, WebViewOptions options) {
  auto webview = std::make_unique<RuntimeWebView>(std::move(site), std::move(options));
  if (auto created = webview->create(); !created) return std::move(created).error();
  return std::unique_ptr<WebView>(std::move(webview));
}

ICoreWebView2* runtime_core_webview(WebView& webview) {
  auto* runtime = dynamic_cast<RuntimeWebView*>(&webview);
  return runtime == nullptr ? nullptr : runtime->core_webview();
}

std::size_t runtime_held_request_count(const WebView& webview) {
  const auto* runtime = dynamic_cast<const RuntimeWebView*>(&webview);
  return runtime == nullptr ? 0 : runtime->held_request_count();
}

}  // namespace corvanel::window::win32
