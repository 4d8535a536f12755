// The page scripts, as written in src/bridge/scripts/, embedded at build time.
// Placeholders ("__TEMPLATE_name__") are still in them: render_template fills
// them.
#pragma once

#include <string_view>

namespace corvanel::bridge::scripts {

extern const std::string_view bootstrap;
extern const std::string_view request_sender;
extern const std::string_view payload_encoder;
extern const std::string_view metadata;
extern const std::string_view core_bundle;
extern const std::string_view freeze_prototype;
extern const std::string_view pattern;
extern const std::string_view ipc_dispatcher;
extern const std::string_view core;
extern const std::string_view event_dispatch;
extern const std::string_view path_data;
extern const std::string_view drag_region;

}  // namespace corvanel::bridge::scripts
