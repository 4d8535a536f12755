// The opener's page script: routes clicks on external links that would open a
// new window to the open_url command.
#pragma once

#include <string_view>

namespace corvanel::commands::scripts {

extern const std::string_view link_click;  // commands/opener/scripts/link_click.js

}  // namespace corvanel::commands::scripts
