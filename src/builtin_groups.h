// The host's own command groups, registered after the application's plugins.
#pragma once

#include <memory>
#include <vector>

#include "bridge/plugin.h"

namespace corvanel {

class Host;

// In registration order: path, event, window, webview, app, resources,
// image, menu, then the channel-data fetcher.
std::vector<std::unique_ptr<Plugin>> make_builtin_groups(Host& host);

}  // namespace corvanel
