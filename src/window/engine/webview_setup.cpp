// A web view's set-up on its page: the page (the app window's own or a new
// one), the scripts before every document, the settings, the window's
// placement, and the first navigation; and its end.
#include <array>

#include "common/json.h"
#include "common/json_writer.h"
#include "system/desktop_theme.h"
#include "window/browser_arguments.h"
#include "window/custom_scheme_url.h"
#include "window/engine/engine_platform_impl.h"
#include "window/engine/page_scripts.h"
#include "window/ipc_script.h"

namespace corvanel::window::engine {
Result<void> EnginePlatform::Impl::set_up_webview(const std::string& window_label, WebViewOptions options) {
  auto* window = find_window(window_label);
  if (window == nullptr) return make_error("no window labelled " + window_label);
  if (!window->webview_label.empty()) return make_error("the window already has a web view");
  if (webviews_.contains(options.label)) return make_error("a web view labelled " + options.label + " already exists");
  // The browser arguments are checked for every web view, though only the
  // first one starts the engine.
  if (auto arguments = build_browser_arguments(options); !arguments) return arguments.error();

  bool app_window = false;
  bool engine_started_here = false;
  if (!process_) {
    if (auto started = start_engine(options, *window); !started) return started;
    app_window = !options_.headless;
    engine_started_here = true;
  }
  auto until = deadline();

  // As the Win32 layer follows the system, a window whose configuration
  // names no theme follows the desktop, where the desktop says.
  if (!window->config.theme) {
    if (auto dark = system::desktop_prefers_dark(system::process_environment())) {
      options.theme = *dark ? Theme::dark : Theme::light;
    }
  }
  // Known before the page exists, so that the page's first requests find
  // their handlers.
  window->webview_label = options.label;
  window->options = std::move(options);
  webviews_[window->options->label] = window_label;
  const WebViewOptions& opts = *window->options;
  auto failed = [&](Error error) {
    if (pending_page_owner_ == opts.label) pending_page_owner_.clear();
    forget_webview(*window);
    if (!app_window && !window->target_id.empty()) {
      connection_->send("", "Target.closeTarget", json::object_of("targetId", window->target_id), [](const Reply&) {});
    }
    webviews_.erase(window->webview_label);
    window->webview_label.clear();
    window->target_id.clear();
    window->navigated = false;
    window->options.reset();
    return error;
  };

  // The page: the app window's own, or a new one made with its address.
  if (app_window) {
    window->target_id = registry_.session(*initial_page_session())->target_id;
  } else {
    auto created = create_page(opts, !engine_started_here, until);
    if (!created) return failed(created.error());
    window->target_id = std::move(*created);
    window->navigated = !opts.url.empty();
  }
  std::optional<std::string> session_id;
  bool attached = loop_.run_until(
      [&] {
        session_id = registry_.session_of_target(window->target_id);
        return engine_ended_ || (session_id && registry_.session(*session_id)->ready);
      },
      until);
  if (!attached || engine_ended_ || !session_id) return failed(make_error("engine error: the page did not attach"));
  window->session_id = *session_id;

  // A page of our own making had its scripts and settings as it attached,
  // unless another page attached first and was taken for it: that one is
  // let go, and this one set up and loaded afresh.
  const bool set_up_at_attach = !app_window && registry_.session(*session_id)->webview == opts.label;
  if (!set_up_at_attach) registry_.disown(opts.label);
  registry_.set_owner(*session_id, opts.label);

  // What is left in one batch: each round trip before the first navigation
  // delays the page.
  std::vector<Command> batch;
  if (!set_up_at_attach) {
    if (app_window) batch.push_back({"", "Fetch.enable", router_->fetch_patterns(all_options())});
    for (const auto& script : owner_scripts(opts)) {
      batch.push_back({*session_id, "Page.addScriptToEvaluateOnNewDocument", json::object_of("source", script)});
    }
    apply_settings(*session_id, opts);
  }
  // Without a window id there are no bounds to poll; the web view works all
  // the same.
  batch.push_back({"", "Browser.getWindowForTarget", json::object_of("targetId", window->target_id),
                   [window](Element result) {
                     std::int64_t id = 0;
                     if (result["windowId"].get(id) == simdjson::SUCCESS) window->browser_window_id = id;
                   },
                   true});
  if (auto set_up = call_all(std::move(batch), until); !set_up) return failed(set_up.error());

  if (!options_.headless) {
    place_window(*window, until);
    remember_bounds(*window);
  }
  if (window->bounds_wanted) start_bounds_polling(*window);

  if (!set_up_at_attach && !opts.url.empty()) {
    std::string url = to_engine_url(opts.url, scheme_names(opts), opts.https_scheme);
    window->navigated = true;
    connection_->send(*session_id, "Page.navigate", json::object_of("url", url), [](const Reply&) {});
  }
  if (opts.focused && !options_.headless) connection_->send(*session_id, "Page.bringToFront", "{}");
  return {};
}

Result<std::string> EnginePlatform::Impl::create_page(const WebViewOptions& options, bool widen_interception,
                                                      EventLoop::Clock::time_point until) {
  // Interception covers the schemes of the web views it was asked for; a
  // later web view may bring new ones, wanted before its page asks for
  // anything.
  if (widen_interception) {
    if (auto enabled = call("", "Fetch.enable", router_->fetch_patterns(all_options()), until); !enabled) {
      return enabled.error();
    }
  }
  // Created with its address, the page waits for us as it attaches: its
  // scripts and settings go before its first document, with no blank page
  // and second navigation before it.
  json::Writer params;
  params.begin_object().key("url");
  params.value(options.url.empty() ? std::string("about:blank")
                                   : to_engine_url(options.url, scheme_names(options), options.https_scheme));
  if (!options_.headless) params.key("newWindow").value(true);
  params.end_object();
  pending_page_owner_ = options.label;
  std::string target_id;
  auto created = call("", "Target.createTarget", std::move(params).take(), until,
                      [&](Element result) { target_id = std::string(string_at(result, "targetId")); });
  if (!created) return created.error();
  return target_id;
}

std::vector<std::string> EnginePlatform::Impl::owner_scripts(const WebViewOptions& options) {
  std::vector<std::string> scripts;
  if (auto guard = input_guard_script(options); !guard.empty()) scripts.push_back(std::move(guard));
  scripts.emplace_back(ipc_script);
  for (const auto& script : options.initialization_scripts) scripts.push_back(script.source);
  return scripts;
}

void EnginePlatform::Impl::apply_settings(const std::string& session_id, const WebViewOptions& options) {
  if (options.javascript_disabled) {
    connection_->send(session_id, "Emulation.setScriptExecutionDisabled", R"({"value":true})");
  }
  json::Writer media;
  media.begin_object().key("features").begin_array();
  media.begin_object().key("name").value("prefers-color-scheme");
  media.key("value").value(options.theme == Theme::dark ? "dark" : "light").end_object();
  media.end_array().end_object();
  connection_->send(session_id, "Emulation.setEmulatedMedia", std::move(media).take());
  std::optional<Color> background;
  if (options.transparent) {
    background = Color{0, 0, 0, 0};
  } else if (options.background_color) {
    background = options.background_color;
    background->alpha = background->alpha == 0 ? 0 : 255;
  }
  if (background) {
    json::Writer color;
    color.begin_object().key("color").begin_object();
    color.key("r").value(background->red).key("g").value(background->green).key("b").value(background->blue);
    color.key("a").value(background->alpha == 0 ? 0 : 1).end_object().end_object();
    connection_->send(session_id, "Emulation.setDefaultBackgroundColorOverride", std::move(color).take());
  }
}

void EnginePlatform::Impl::place_window(Window& window, EventLoop::Clock::time_point until) {
  const auto& config = window.config;
  (void)call(window.session_id, "Runtime.evaluate",
             json::object_of("expression", "document.title = " + json::quote(config.title)), until);
  if (!window.browser_window_id || !config.center) return;
  std::array<std::int64_t, 4> area{};
  auto measured = call(window.session_id, "Runtime.evaluate",
                       R"({"expression":"[screen.availLeft, screen.availTop, screen.availWidth, screen.availHeight]","returnByValue":true})",
                       until, [&](Element result) {
                         simdjson::dom::array values;
                         if (result["result"]["value"].get(values) != simdjson::SUCCESS) return;
                         std::size_t i = 0;
                         for (auto value : values) {
                           double number = 0;
                           if (i < 4 && value.get(number) == simdjson::SUCCESS) area[i] = static_cast<std::int64_t>(number);
                           ++i;
                         }
                       });
  Bounds outer;
  auto got = call("", "Browser.getWindowBounds", json::object_of("windowId", *window.browser_window_id),
                  until, [&](Element result) { outer = read_bounds(result); });
  if (!measured || !got || area[2] == 0) return;
  std::int64_t left = (area[2] - outer.width) / 2 + area[0];
  std::int64_t top = (area[3] - outer.height) / 2 + area[1];
  json::Writer placed;
  placed.begin_object().key("windowId").value(*window.browser_window_id);
  placed.key("bounds").begin_object().key("left").value(left).key("top").value(top).end_object().end_object();
  connection_->send("", "Browser.setWindowBounds", std::move(placed).take());
}

void EnginePlatform::Impl::remember_bounds(Window& window) {
  if (!window.browser_window_id) return;
  // Sent after any placement, which the engine applies first.
  connection_->send("", "Browser.getWindowBounds", json::object_of("windowId", *window.browser_window_id),
                    [this, label = window.config.label](const Reply& reply) {
                      auto* placed = find_window(label);
                      if (placed != nullptr && reply.ok()) {
                        placed->last_bounds = read_bounds(reply.result);
                      }
                    });
}

std::vector<const WebViewOptions*> EnginePlatform::Impl::all_options() const {
  std::vector<const WebViewOptions*> all;
  for (const auto& [label, window] : windows_) {
    if (window->options) all.push_back(&*window->options);
  }
  return all;
}

void EnginePlatform::Impl::forget_webview(Window& window) {
  if (window.webview_label.empty()) return;
  if (router_) {
    for (const auto& frame : registry_.frames_of(window.webview_label)) router_->forget_frame(frame);
  }
  registry_.disown(window.webview_label);
}

void EnginePlatform::Impl::close_webview(Window& window) {
  if (window.webview_closed) return;
  window.webview_closed = true;
  forget_webview(window);
  connection_->send(window.session_id, "Page.navigate", R"({"url":"about:blank"})", [](const Reply&) {});
  auto event = window_event(WindowEvent::Kind::webview_closed, window.config.label);
  event.webview_label = window.webview_label;
  report(event);
}

}  // namespace corvanel::window::engine
