// The engine layer's page scripts, as written in window/engine/scripts/,
// embedded at build time. Each is a function expression; page_scripts.cpp
// calls it with what it needs.
#pragma once

#include <string_view>

namespace corvanel::window::engine::scripts {

extern const std::string_view channel;
extern const std::string_view input_guard;

}  // namespace corvanel::window::engine::scripts
