// The opener's page script: routes clicks on external links that would open a
// new window to the open_url command.
#pragma once

#include <string_view>

namespace corvanel::commands {

extern const std::string_view LinkClickScript;

}  // namespace corvanel::commands
