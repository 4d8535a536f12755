// The menu commands. Neither the engine's app window nor the program's own
// window carries a native menu, so every menu command the access list names
// is taken and answered with one clear error.
#include "commands/groups/command_group.h"

namespace corvanel::commands {

std::unique_ptr<Plugin> make_menu_group() {
  auto group = std::make_unique<CommandGroup>("menu");
  static constexpr const char* commands[] = {
      "append",         "create_default",  "get",
      "insert",         "is_checked",      "is_enabled",
      "items",          "new",             "popup",
      "prepend",        "remove",          "remove_at",
      "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked",
      "set_enabled",    "set_icon",        "set_text",
      "text",
  };
  for (const char* command : commands) {
    group->add(command, [](bridge::Invoke& invoke) { invoke.responder.reject(json::Value(menus_not_supported_text)); });
  }
  return group;
}

}  // namespace corvanel::commands
