#include "builtin_groups.h"

#include <optional>
#include <string>

#include "bridge/channel_plugin.h"
#include "bridge/event_plugin.h"
#include "bridge/names.h"
#include "bridge/script_set.h"
#include "host.h"

namespace corvanel {
namespace {

// A group whose commands are not built yet: every call gets "not found".
// Its page script is already the group's own.
class EmptyGroup : public Plugin {
 public:
  EmptyGroup(std::string name, std::optional<std::string> page_script)
      : name_(std::move(name)), page_script_(std::move(page_script)) {}
  std::string_view name() const override { return name_; }
  std::optional<std::string> page_script() const override { return page_script_; }
  bool handle(bridge::Invoke&) override { return false; }

 private:
  std::string name_;
  std::optional<std::string> page_script_;
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> make_builtin_groups(Host& host) {
  std::vector<std::unique_ptr<Plugin>> groups;
  for (const auto& name : Host::builtin_group_names()) {
    if (name == bridge::channel_plugin_name) {
      groups.push_back(std::make_unique<bridge::ChannelPlugin>());
    } else if (name == "event") {
      groups.push_back(std::make_unique<bridge::EventPlugin>(host.events()));
    } else if (name == "path") {
      groups.push_back(std::make_unique<EmptyGroup>(name, bridge::path_plugin_script()));
    } else if (name == "window") {
      groups.push_back(std::make_unique<EmptyGroup>(name, bridge::drag_region_plugin_script()));
    } else {
      groups.push_back(std::make_unique<EmptyGroup>(name, std::nullopt));
    }
  }
  return groups;
}

}  // namespace corvanel
