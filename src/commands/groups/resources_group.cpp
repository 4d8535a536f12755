// The resources commands: what pages do with any resource they hold by id,
// whatever made it.
#include "commands/groups/command_group.h"

namespace corvanel::commands {

std::unique_ptr<Plugin> make_resources_group(std::shared_ptr<const GroupServices> services) {
  auto group = std::make_unique<CommandGroup>("resources");
  group->add("close", [services](bridge::Invoke& invoke) {
    auto id = CommandArguments("close", invoke.request).u32("rid");
    if (!id) return reject_with(invoke, id.error());
    if (!services->resources->close(invoke.webview.webview_label, *id)) {
      return reject_with(invoke, make_error(ResourceTable::not_found_text(*id)));
    }
    invoke.responder.resolve_json("null");
  });
  return group;
}

}  // namespace corvanel::commands
