#include "host.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "bridge/channel.h"
#include "bridge/events/builtin_events.h"
#include "bridge/events/window_events.h"
#include "builtin_groups.h"
#include "content/local_content.h"
#include "fatal_error.h"
#include "system/environment.h"
#include "window/loader_environment.h"
#include "window/user_data_folder.h"

namespace corvanel {

const std::vector<std::string>& Host::builtin_group_names() {
  static const std::vector<std::string> names = {"path",      "event", "window", "webview", "app",
                                                 "resources", "image", "menu",   "__BRIDGE_CHANNEL__"};
  return names;
}

Host::Host(HostBuilder builder, BuiltinContext context, window::Platform& platform)
    : context_(std::move(context)),
      platform_(platform),
      invoke_key_(builder.invoke_key()),
      plugins_(builder.take_plugins()),
      command_handler_(builder.command_handler()),
      events_([this](const std::string& webview_label, const std::string& script) {
        return platform_.evaluate_script(webview_label, script);
      }) {
  // A platform that polls for size and position does so only while someone
  // listens for them.
  events_.watch_interest({std::string(bridge::builtin_event::resize), std::string(bridge::builtin_event::move)},
                         [this](bool wanted) {
                           bounds_events_wanted_ = wanted;
                           for (const auto& label : windows_) platform_.set_bounds_events_wanted(label, wanted);
                         });
}

Host::~Host() = default;

Plugin* Host::find_plugin(std::string_view name) const {
  for (const auto& plugin : plugins_) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
}

Result<int> Host::run() {
  for (auto& group : make_builtin_groups(*this)) plugins_.push_back(std::move(group));
  for (const auto& plugin : plugins_) plugin->use_access_list(context_.access_list);
  // A runtime shipped with the program is found by the runtime's loader
  // through its variable, which must be set before any web view exists.
  std::optional<std::filesystem::path> resources;
  if (auto folder = system::executable_folder()) resources = std::filesystem::path(*folder);
  if (auto runtime = window::fixed_runtime_folder(context_.config.bundle.webview_install, resources)) {
    const std::u8string text = runtime->u8string();
    (void)system::set_environment_variable(window::browser_executable_folder_variable,
                                           std::string(text.begin(), text.end()));
  }
  if (auto initialized = initialize_plugins(); !initialized) return std::move(initialized).error();

  platform_.set_window_event_handlers({
      [this](const window::WindowEvent& event) { on_window_event(event); },
      [this](const std::string& label) { return on_close_requested(label); },
  });
  return platform_.run([this] { on_ready(); });
}

Result<void> Host::initialize_plugins() {
  static const json::Value no_settings;
  for (const auto& plugin : plugins_) {
    const auto& settings = context_.config.plugin_settings;
    const auto entry = settings.find(std::string(plugin->name()));
    const json::Value& value = entry == settings.end() ? no_settings : entry->second;
    if (auto initialized = plugin->initialize(value); !initialized) {
      return make_error("failed to initialize plugin `" + std::string(plugin->name()) +
                        "`: " + initialized.error().message);
    }
  }
  return {};
}

void Host::on_ready() {
  for (const auto& config : context_.config.windows) {
    if (!config.create) continue;
    if (auto created = create_window(config); !created) {
      report_fatal_error("main", "Failed to setup app: " + created.error().message);
      platform_.exit(exit_status_failure);
      return;
    }
  }
  // The embedded assets need no set-up and the application has no setup hook
  // of its own.
}

Result<void> Host::create_window(const WindowConfig& config) {
  window::Icon icon;
  if (context_.default_window_icon) {
    icon = {context_.default_window_icon->rgba, context_.default_window_icon->width,
            context_.default_window_icon->height};
  }
  if (auto created = platform_.create_window(config, icon); !created) {
    return make_error("runtime error: " + created.error().message);
  }
  windows_.insert(config.label);
  if (bounds_events_wanted_) platform_.set_bounds_events_wanted(config.label, true);
  bridge::emit_window_created(events_, config.label);

  auto created = create_webview(config);
  if (!created) {
    // Forgotten first, so that its destruction does not read as the last
    // window closing normally.
    windows_.erase(config.label);
    platform_.destroy_window(config.label);
    return make_error("runtime error: " + created.error().message);
  }
  webview_windows_[config.label] = config.label;
  bridge::emit_webview_created(events_, config.label);
  return {};
}

Result<void> Host::create_webview(const WindowConfig& config) {
  auto options = webview_options_for(config);
  auto local = content::install_local_content(options, config.url, context_.assets, context_.config.security);
  if (!local) return std::move(local).error();
  auto folder = window::prepare_user_data_folder(context_.config.app_id);
  if (!folder) return std::move(folder).error();
  options.user_data_folder = std::move(*folder);
  return platform_.create_webview(config.label, std::move(options));
}

window::WebViewOptions Host::webview_options_for(const WindowConfig& config) {
  window::WebViewOptions options;
  options.label = config.label;
  options.url = config.url.value;
  options.focused = config.focus;
  options.transparent = config.transparent;
  options.incognito = config.incognito;
  options.zoom_hotkeys = config.zoom_hotkeys_enabled;
  options.https_scheme = config.use_https_scheme;
  options.javascript_disabled = config.javascript_disabled;
  options.background_color = config.background_color;
  options.drag_drop_handling = config.drag_drop_enabled;
  options.user_agent = config.user_agent;
  options.proxy = config.proxy_url;
  options.additional_browser_args = config.additional_browser_args;
  options.browser_extensions = config.browser_extensions_enabled;
  options.theme = config.theme.value_or(Theme::light);
  options.navigation_hook = [this](const std::string& url) { return navigation_allowed(url); };
  // A new document starts with an empty listener table: the records of the
  // one it replaces would only pile up.
  options.page_load_hook = [this, label = config.label](window::PageLoad load, const std::string&) {
    if (load != window::PageLoad::started) return;
    bridge::on_page_load_started(events_, label);
    forget_document(label);
  };
  bridge_.install(options, config);
  return options;
}

bool Host::navigation_allowed(const std::string& url) {
  for (const auto& plugin : plugins_) {
    if (!plugin->allows_navigation(url)) return false;
  }
  return true;
}

void Host::on_window_event(const window::WindowEvent& event) {
  bridge::emit_window_event(events_, event);
  switch (event.kind) {
    case window::WindowEvent::Kind::webview_closed:
      webview_windows_.erase(event.webview_label);
      resources_.drop_webview(event.webview_label);
      forget_document(event.webview_label);
      break;
    case window::WindowEvent::Kind::destroyed:
      std::erase_if(webview_windows_, [&](const auto& entry) {
        if (entry.second != event.window_label) return false;
        resources_.drop_webview(entry.first);
        forget_document(entry.first);
        return true;
      });
      if (windows_.erase(event.window_label) > 0 && windows_.empty()) platform_.exit(0);
      break;
    default:
      break;
  }
}

bool Host::on_close_requested(const std::string& window_label) { return events_.on_close_requested(window_label); }

void Host::evaluate_in_webview(const std::string& webview_label, std::string script) {
  platform_.post([this, webview_label, script = std::move(script)] {
    if (webview_windows_.contains(webview_label)) (void)platform_.evaluate_script(webview_label, script);
  });
}

void Host::evaluate_in_document(const std::string& webview_label, bridge::DocumentTracker::Document document,
                                std::string script) {
  platform_.post([this, webview_label, document, script = std::move(script)] {
    // Checked on the loop thread, where documents are replaced, so that no
    // new document can come between the check and the script.
    if (webview_windows_.contains(webview_label) && documents_.is_current(webview_label, document))
      (void)platform_.evaluate_script(webview_label, script);
  });
}

void Host::forget_document(const std::string& webview_label) {
  documents_.replaced(webview_label);
  bridge::process_channel_data_queue().drop_webview(webview_label);
}

bool Host::has_webview(const std::string& webview_label) const { return webview_windows_.contains(webview_label); }

std::vector<bridge::WebViewRef> Host::webviews() const {
  std::vector<bridge::WebViewRef> list;
  for (const auto& [webview, window] : webview_windows_) list.push_back({window, webview});
  return list;
}

std::string Host::window_of_webview(const std::string& webview_label) const {
  const auto found = webview_windows_.find(webview_label);
  return found == webview_windows_.end() ? std::string() : found->second;
}

}  // namespace corvanel
