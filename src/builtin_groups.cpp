#include "builtin_groups.h"

#include <algorithm>
#include <array>
#include <string>

#include "bridge/channel_plugin.h"
#include "bridge/events/event_plugin.h"
#include "bridge/names.h"
#include "bridge/script_set.h"
#include "commands/groups/command_group.h"

namespace corvanel {
namespace {

struct GroupEntry {
  std::string_view name;
  // A plain function pointer, so the makers below may capture nothing and take what they need from
  // the inputs.
  std::unique_ptr<Plugin> (*make)(const BuiltinGroupInputs& inputs);
};

constexpr std::array<GroupEntry, 9> groups = {{
    {"path",
     [](const BuiltinGroupInputs& in) { return commands::make_path_group(in.services, bridge::path_plugin_script()); }},
    {"event",
     [](const BuiltinGroupInputs& in) -> std::unique_ptr<Plugin> {
       return std::make_unique<bridge::EventPlugin>(in.events);
     }},
    {"window",
     [](const BuiltinGroupInputs& in) {
       return commands::make_window_group(in.services, bridge::drag_region_plugin_script());
     }},
    {"webview", [](const BuiltinGroupInputs& in) { return commands::make_webview_group(in.services); }},
    {"app", [](const BuiltinGroupInputs& in) { return commands::make_app_group(in.services); }},
    {"resources", [](const BuiltinGroupInputs& in) { return commands::make_resources_group(in.services); }},
    {"image", [](const BuiltinGroupInputs& in) { return commands::make_image_group(in.services); }},
    {"menu", [](const BuiltinGroupInputs&) { return commands::make_menu_group(); }},
    {bridge::channel_plugin_name,
     [](const BuiltinGroupInputs& in) -> std::unique_ptr<Plugin> {
       return std::make_unique<bridge::ChannelPlugin>(in.queue, in.documents);
     }},
}};

constexpr std::array<std::string_view, groups.size()> names = [] {
  std::array<std::string_view, groups.size()> list{};
  for (std::size_t i = 0; i < groups.size(); ++i) list[i] = groups[i].name;
  return list;
}();

}  // namespace

std::span<const std::string_view> builtin_group_names() { return names; }

Result<std::vector<std::unique_ptr<Plugin>>> make_builtin_groups(std::span<const std::string_view> wanted,
                                                                 const BuiltinGroupInputs& inputs) {
  std::vector<std::unique_ptr<Plugin>> made;
  for (const auto name : wanted) {
    const auto* entry = std::find_if(groups.begin(), groups.end(), [&](const GroupEntry& e) { return e.name == name; });
    // One unknown name fails the whole call, and the groups already made are destroyed with the
    // vector.
    if (entry == groups.end()) return make_error("unknown built-in command group `" + std::string(name) + "`");
    made.push_back(entry->make(inputs));
  }
  return made;
}

}  // namespace corvanel
