#include "builtin_groups.h"

#include <optional>
#include <string>

#include "bridge/channel_plugin.h"
#include "bridge/events/event_plugin.h"
#include "bridge/names.h"
#include "bridge/script_set.h"
#include "build_settings.h"
#include "commands/groups/command_group.h"
#include "host.h"
#include "system/known_folders.h"

namespace corvanel {
namespace {

// A group whose commands belong to another part of the host and are not
// built yet: every call gets "not found".
class EmptyGroup : public Plugin {
 public:
  explicit EmptyGroup(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool handle(bridge::Invoke&) override { return false; }

 private:
  std::string name_;
};

std::shared_ptr<const commands::GroupServices> services_of(Host& host) {
  auto services = std::make_shared<commands::GroupServices>();
  const BuiltinContext& context = host.context();
  services->platform = &host.platform();
  services->resources = &host.resources();
  services->app = {context.config.app_name.value_or(context.package.name),
                   context.config.app_version.value_or(context.package.version.to_string()), context.config.app_id,
                   build_settings::version};
  if (const auto& icon = context.default_window_icon) {
    services->default_window_icon = commands::Image{icon->rgba, icon->width, icon->height};
  }
  services->webviews = [&host] { return host.webviews(); };
  services->environment = system::process_environment();
  services->current_directory = [] { return system::current_directory(); };
  return services;
}

}  // namespace

std::vector<std::unique_ptr<Plugin>> make_builtin_groups(Host& host) {
  auto services = services_of(host);
  std::vector<std::unique_ptr<Plugin>> groups;
  for (const auto& name : Host::builtin_group_names()) {
    if (name == bridge::channel_plugin_name) {
      groups.push_back(std::make_unique<bridge::ChannelPlugin>());
    } else if (name == "event") {
      groups.push_back(std::make_unique<bridge::EventPlugin>(host.events()));
    } else if (name == "path") {
      groups.push_back(commands::make_path_group(services, bridge::path_plugin_script()));
    } else if (name == "window") {
      groups.push_back(commands::make_window_group(services, bridge::drag_region_plugin_script()));
    } else if (name == "webview") {
      groups.push_back(commands::make_webview_group(services));
    } else if (name == "app") {
      groups.push_back(commands::make_app_group(services));
    } else if (name == "resources") {
      groups.push_back(commands::make_resources_group(services));
    } else if (name == "image") {
      groups.push_back(commands::make_image_group(services));
    } else if (name == "menu") {
      groups.push_back(commands::make_menu_group());
    } else {
      groups.push_back(std::make_unique<EmptyGroup>(name));
    }
  }
  return groups;
}

}  // namespace corvanel
