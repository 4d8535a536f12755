// The host's own command groups, registered after the application's plugins.
// The list and the way each group is made live here only: the host and the
// end-to-end tests both build their groups through it.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "bridge/plugin.h"

namespace corvanel {

namespace bridge {
class ChannelDataQueue;
class DocumentTracker;
class EventRouter;
}  // namespace bridge
namespace commands {
struct GroupServices;
}

// What the groups are made from.
struct BuiltinGroupInputs {
  std::shared_ptr<const commands::GroupServices> services;
  bridge::EventRouter& events;
  bridge::ChannelDataQueue& queue;
  const bridge::DocumentTracker& documents;
};

// In registration order: path, event, window, webview, app, resources,
// image, menu, then the channel-data fetcher.
std::span<const std::string_view> builtin_group_names();

// The groups of those names, in that order. A name that is not a built-in
// group is an error: a group that answered "not found" to everything would
// hide the mistake until a page met it.
Result<std::vector<std::unique_ptr<Plugin>>> make_builtin_groups(std::span<const std::string_view> names,
                                                                 const BuiltinGroupInputs& inputs);

}  // namespace corvanel
