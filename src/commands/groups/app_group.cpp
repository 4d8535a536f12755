// The application commands: what the program says about itself.
#include "commands/groups/command_group.h"

namespace corvanel::commands {

std::unique_ptr<Plugin> make_app_group(std::shared_ptr<const GroupServices> services) {
  auto group = std::make_unique<CommandGroup>("app");
  auto text = [](std::string value) {
    return [value = std::move(value)](bridge::Invoke& invoke) { resolve_value(invoke, json::Value(value)); };
  };
  group->add("name", text(services->app.name));
  group->add("version", text(services->app.version));
  group->add("identifier", text(services->app.identifier));
  group->add("bridge_version", text(services->app.bridge_version));
  // The icon as an image resource of the calling web view; null without one.
  group->add("default_window_icon", [services](bridge::Invoke& invoke) {
    if (!services->default_window_icon) return invoke.responder.resolve_json("null");
    auto id = services->resources->add(invoke.webview.webview_label,
                                       std::make_shared<const Image>(*services->default_window_icon));
    if (!id) return reject_with(invoke, id.error());
    resolve_value(invoke, json::Value(*id));
  });
  return group;
}

}  // namespace corvanel::commands
