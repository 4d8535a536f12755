/*
 * Ties the bridge, the plugins and the platform together and keeps the labels of the open windows
 * and web views. run() prepares the plugins first, then the loop calls on_ready, which makes each
 * configured window and its web view. Window events come back through on_window_event, which drops
 * the records of what has closed and ends the loop after the last window. A web view whose browser
 * process ends comes back through the bridge to remake_webview. The label tables have no lock:
 * they are for the loop thread, so work from elsewhere is posted to the loop and checks the labels
 * there.
 */
#include "host.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "bridge/channel.h"
#include "bridge/events/builtin_events.h"
#include "bridge/events/window_events.h"
#include "build_settings.h"
#include "builtin_groups.h"
#include "commands/access/access_decision.h"
#include "commands/groups/command_group.h"
#include "content/failure_page.h"
#include "content/local_content.h"
#include "content/stopped_page.h"
#include "fatal_error.h"
#include "system/environment.h"
#include "system/known_folders.h"
#include "window/loader_environment.h"
#include "window/user_data_folder.h"

namespace corvanel {

// Members are built in the order of their declaration, and context_ comes first: the later
// initialisers must read context_, since the parameter has been moved from. The platform is held
// by reference and has to outlive the host.
Host::Host(HostBuilder builder, BuiltinContext context, window::Platform& platform)
    : context_(std::move(context)),
      platform_(platform),
      invoke_key_(builder.invoke_key()),
      plugins_(builder.take_plugins()),
      command_handler_(builder.command_handler()),
      events_([this](const std::string& webview_label, const std::string& script) {
        return platform_.evaluate_script(webview_label, script);
      }),
      unresponsive_(platform, context_.config.app_name.value_or(context_.package.name)),
      bridge_(bridge_site()) {
  // A platform that polls for size and position does so only while someone
  // listens for them.
  events_.watch_interest({std::string(bridge::builtin_event::resize), std::string(bridge::builtin_event::move)},
                         [this](bool wanted) {
                           // The flag is kept for windows made later, which create_window switches
                           // on itself; the loop below serves only those already open.
                           bounds_events_wanted_ = wanted;
                           for (const auto& label : windows_) platform_.set_bounds_events_wanted(label, wanted);
                         });
}

Host::~Host() = default;

BridgeSite Host::bridge_site() {
  return BridgeSite{
      .invoke_key = invoke_key_,
      .access_decision =
          commands::make_access_hook(context_.access_list,
                                     [this](const std::string& webview_label) -> const commands::LocalOrigins& {
                                       return local_origins_of(webview_label);
                                     }),
      .find_plugin = [this](std::string_view name) { return find_plugin(name); },
      .command_handler = [this](bridge::Invoke& invoke) { return command_handler_ && command_handler_(invoke); },
      .find_webview = [this](const std::string& label) -> std::optional<bridge::WebViewRef> {
        // Without this check a closed web view would come back as a reference with an empty window
        // label, which is what window_of_webview gives for an unknown one.
        if (!has_webview(label)) return std::nullopt;
        return bridge::WebViewRef{window_of_webview(label), label};
      },
      .run_in_document =
          [this](const std::string& label, bridge::DocumentTracker::Document document, std::string script,
                 const window::MessageReply& reply) {
            evaluate_in_document(label, document, std::move(script), reply);
          },
      .load_page = [this](const std::string& label, const std::string& url) { (void)platform_.navigate(label, url); },
      .remake_webview =
          [this](const std::string& label, const std::string& shown) {
            // After the backend's report has returned: the web view is made
            // anew from the loop, not from inside the old one's hook.
            platform_.post([this, label, shown] { remake_webview(label, shown); });
          },
      .queue = channel_data_,
      .documents = documents_,
      .events = events_,
      .unresponsive = &unresponsive_,
  };
}

// The services hold plain pointers to the platform and the resource table and a function that
// captures the host, so they must not be used after the host is gone.
std::shared_ptr<const commands::GroupServices> Host::group_services() {
  auto services = std::make_shared<commands::GroupServices>();
  services->platform = &platform_;
  services->resources = &resources_;
  // Name and version fall back separately: with only a name configured, the version still comes
  // from the package.
  services->app = {context_.config.app_name.value_or(context_.package.name),
                   context_.config.app_version.value_or(context_.package.version.to_string()), context_.config.app_id,
                   build_settings::version};
  if (const auto& icon = context_.default_window_icon) {
    services->default_window_icon = commands::Image{icon->rgba, icon->width, icon->height};
  }
  // A function rather than a list, so that each call sees the web views alive at that moment.
  services->webviews = [this] { return webviews(); };
  // Asked for once, before run() sets the runtime's folder variable; the current directory below
  // is looked up at each call instead.
  services->environment = system::process_environment();
  services->current_directory = [] { return system::current_directory(); };
  return services;
}

// The first match wins, and the builder's plugins stand before the built-in groups, so a plugin
// with a group's name hides that group. The pointer is borrowed; it stays valid when the list
// grows, because the list holds owning pointers and not the plugins themselves.
Plugin* Host::find_plugin(std::string_view name) const {
  for (const auto& plugin : plugins_) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
}

Result<int> Host::run() {
  auto groups = make_builtin_groups(builtin_group_names(), {group_services(), events_, channel_data_, documents_});
  if (!groups) return std::move(groups).error();
  for (auto& group : *groups) plugins_.push_back(std::move(group));
  // Given to built-in groups and the builder's plugins alike, before any of them is initialised.
  for (const auto& plugin : plugins_) plugin->use_access_list(context_.access_list);
  // A runtime shipped with the program is found by the runtime's loader
  // through its variable, which must be set before any web view exists.
  const std::optional<std::string> resources = system::executable_folder();
  if (auto runtime = window::fixed_runtime_folder(context_.config.bundle.webview_install, resources)) {
    (void)system::set_environment_variable(window::browser_executable_folder_variable, *runtime);
  }
  // Before the loop starts, because making a web view already asks the plugins for their page
  // scripts and its navigations ask for their consent.
  if (auto initialized = initialize_plugins(); !initialized) return std::move(initialized).error();

  platform_.set_window_event_handlers({
      [this](const window::WindowEvent& event) { on_window_event(event); },
      [this](const std::string& label) { return on_close_requested(label); },
  });
  return platform_.run([this] { on_ready(); });
}

// Stops at the first plugin that fails and names it in the error; those before it stay initialised
// and those after it are not reached.
Result<void> Host::initialize_plugins() {
  static const json::Value no_settings;
  for (const auto& plugin : plugins_) {
    const auto& settings = context_.config.plugin_settings;
    const auto entry = settings.find(std::string(plugin->name()));
    // A plugin without settings gets a default-made value instead of being skipped. That value is
    // static, so the reference stays good.
    const json::Value& value = entry == settings.end() ? no_settings : entry->second;
    if (auto initialized = plugin->initialize(value); !initialized) {
      return make_error("failed to initialize plugin `" + std::string(plugin->name()) +
                        "`: " + initialized.error().message);
    }
  }
  return {};
}

// The first window that fails ends the program: the status given to exit becomes the loop's
// result, and the return keeps further windows from being made.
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
  // Known before the window, so that an engine slow to start can start
  // while the window is made.
  auto options = complete_webview_options(config);
  // An error in the options is held back here. It is reported further down, where it shares the
  // clean-up of a web view that could not be made.
  if (options) platform_.prepare_webview(*options);
  if (auto created = platform_.create_window(config, icon); !created) {
    return make_error("runtime error: " + created.error().message);
  }
  // Entered before the web view is made: if the window closes during that step, on_window_event
  // removes the label, and the check after the step notices.
  windows_.insert(config.label);
  if (bounds_events_wanted_) platform_.set_bounds_events_wanted(config.label, true);
  bridge::emit_window_created(events_, config.label);

  auto created = options ? platform_.create_webview(config.label, std::move(*options))
                         : Result<void>(std::move(options).error());
  if (!created) {
    // Forgotten first, so that its destruction does not read as the last
    // window closing normally.
    windows_.erase(config.label);
    platform_.destroy_window(config.label);
    return make_error("runtime error: " + created.error().message);
  }
  // Closed by the user while its web view was being made: its end has been
  // reported, and whatever was made went with it.
  if (!windows_.contains(config.label)) return {};
  // The window's web view goes by the window's own label. Until this entry exists, has_webview
  // answers false and posted scripts for the label are dropped.
  webview_windows_[config.label] = config.label;
  bridge::emit_webview_created(events_, config.label);
  return {};
}

void Host::remake_webview(const std::string& webview_label, const std::string& shown) {
  // Read before the entry is erased. If the web view closed before this posted task ran, the label
  // is empty and the check for an open window ends the work.
  const std::string window_label = window_of_webview(webview_label);
  // Gone with its browser: nothing may reach it until it is made again.
  webview_windows_.erase(webview_label);
  resources_.drop_webview(webview_label);
  unresponsive_.forget(webview_label);
  if (!windows_.contains(window_label)) return;
  const auto config = std::find_if(context_.config.windows.begin(), context_.config.windows.end(),
                                   [&](const WindowConfig& entry) { return entry.label == window_label; });
  if (config == context_.config.windows.end()) return;

  constexpr std::size_t restarts_a_minute = 3;
  // try_emplace leaves an existing budget untouched, so restarts count together across calls; a
  // budget made anew each time would never run out.
  auto budget = restarts_.try_emplace(webview_label, restarts_a_minute, std::chrono::minutes(1)).first;
  auto options = complete_webview_options(*config);
  if (options) {
    const std::string page = content::page_behind(shown, options->https_scheme);
    if (budget->second.take(RestartBudget::Clock::now())) {
      options->url = page;
    } else {
      content::show_stopped_page(*options, page);
    }
  }
  auto created =
      options ? platform_.create_webview(window_label, std::move(*options)) : Result<void>(std::move(options).error());
  if (!created) {
    // Without a web view the window can show nothing at all: the program
    // ends as when its first web view could not be made.
    report_fatal_error("main", "Failed to restore the web view after its engine ended: " + created.error().message);
    platform_.exit(exit_status_failure);
    return;
  }
  // Closed meanwhile, as when the web view was first made.
  if (!windows_.contains(window_label)) return;
  // Scripts and lookups reach the web view again from here. Unlike create_window, this path emits
  // no creation event.
  webview_windows_[webview_label] = window_label;
}

void Host::bring_to_front(std::function<void()> done) {
  for (const auto& config : context_.config.windows) {
    if (!windows_.contains(config.label)) continue;
    // The outcome of showing the window is ignored, so done runs even when that failed. The return
    // must follow, because done has been moved into the callback and the call at the end would
    // find it empty.
    platform_.show_and_focus(config.label, [done = std::move(done)](Result<void>) { done(); });
    return;
  }
  done();
}

Result<window::WebViewOptions> Host::complete_webview_options(const WindowConfig& config) {
  auto options = webview_options_for(config);
  auto local = content::install_local_content(options, config.url, context_.assets, context_.config.security);
  if (!local) return std::move(local).error();
  // The folder depends on the application's id alone, so all windows of the configuration ask for
  // the same one.
  auto folder = window::prepare_user_data_folder(context_.config.app_id);
  if (!folder) return std::move(folder).error();
  options.user_data_folder = std::move(*folder);
  return options;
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
  if (config.use_https_scheme) https_webviews_.insert(config.label);
  options.javascript_disabled = config.javascript_disabled;
  options.background_color = config.background_color;
  options.drag_drop_handling = config.drag_drop_enabled;
  options.user_agent = config.user_agent;
  options.proxy = config.proxy_url;
  options.additional_browser_args = config.additional_browser_args;
  options.browser_extensions = config.browser_extensions_enabled;
  options.theme = config.theme.value_or(Theme::light);
  options.navigation_hook = [this](const std::string& url) { return navigation_allowed(url); };
  PageScriptInputs page;
  page.window_label = config.label;
  page.lock_prototypes = context_.config.security.lock_prototypes;
  // Scripts are gathered in the order of the plugin list; a plugin without one adds nothing.
  for (const auto& plugin : plugins_) {
    if (auto script = plugin->page_script()) page.plugin_scripts.push_back(std::move(*script));
  }
  if (context_.global_api_scripts) page.global_api_scripts = *context_.global_api_scripts;
  // Comes after the fields above because install copies the label, the scheme choice and the
  // address out of the options and wraps the hooks it finds there. A label set later would not
  // reach the bridge's handlers.
  bridge_.install(options, page);
  return options;
}

// One refusal is enough, and the plugins after it are not asked. With no plugins every address is
// allowed.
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
      // Only the web view's records go. The window stays in windows_, so losing its web view does
      // not end the program.
      webview_windows_.erase(event.webview_label);
      resources_.drop_webview(event.webview_label);
      bridge_.forget_document(event.webview_label);
      unresponsive_.forget(event.webview_label);
      break;
    case window::WindowEvent::Kind::destroyed:
      // Covers web views still listed for the window; one whose closing was reported earlier has
      // no entry left and is not cleaned up twice.
      std::erase_if(webview_windows_, [&](const auto& entry) {
        if (entry.second != event.window_label) return false;
        resources_.drop_webview(entry.first);
        bridge_.forget_document(entry.first);
        unresponsive_.forget(entry.first);
        return true;
      });
      // erase gives 0 for a window that create_window has already forgotten after a failure, so
      // destroying it does not call exit(0) and the failure's own status of 101 stands.
      if (windows_.erase(event.window_label) > 0 && windows_.empty()) platform_.exit(0);
      break;
    default:
      break;
  }
}

bool Host::on_close_requested(const std::string& window_label) { return events_.on_close_requested(window_label); }

void Host::evaluate_in_webview(const std::string& webview_label, std::string script) {
  // Label and script are captured by value, as the caller's strings may be gone when the task
  // runs. The label is looked up inside the task because the table belongs to the loop thread.
  platform_.post([this, webview_label, script = std::move(script)] {
    if (webview_windows_.contains(webview_label)) (void)platform_.evaluate_script(webview_label, script);
  });
}

void Host::evaluate_in_document(const std::string& webview_label, bridge::DocumentTracker::Document document,
                                std::string script, window::MessageReply reply) {
  // The lambda is mutable so that the script can be moved into the reply.
  platform_.post([this, webview_label, document, script = std::move(script), reply = std::move(reply)]() mutable {
    // Checked on the loop thread, where documents are replaced, so that no
    // new document can come between the check and the script.
    if (!webview_windows_.contains(webview_label) || !documents_.is_current(webview_label, document)) return;
    if (reply) {
      reply(std::move(script));
    } else {
      (void)platform_.evaluate_script(webview_label, script);
    }
  });
}

const commands::LocalOrigins& Host::local_origins_of(const std::string& webview_label) const {
  // Both values are static because a reference is returned. They share the custom schemes and
  // differ in the flag; a label not in https_webviews_, even an unknown one, gets the plain one.
  static const commands::LocalOrigins plain = commands::default_local_origins();
  static const commands::LocalOrigins https = {plain.custom_schemes, true};
  return https_webviews_.contains(webview_label) ? https : plain;
}

bool Host::has_webview(const std::string& webview_label) const { return webview_windows_.contains(webview_label); }

// Returns a copy in label order, so a caller can go through it while web views come and go.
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
