// Names and words that pages see, one definition each.
#pragma once

#include <string_view>

namespace corvanel::bridge {

// The operating-system name that the request sender is filled with. Pages
// were written against the product's platform, whatever runs them.
inline constexpr std::string_view os_name = "windows";
inline constexpr std::string_view pattern_name = "brownfield";
// Names the host side in the page's missing-callback warnings.
inline constexpr std::string_view host_side_name = "Native";

inline constexpr std::string_view ipc_scheme_name = "ipc";
inline constexpr std::string_view plugin_command_prefix = "plugin:";
inline constexpr std::string_view channel_plugin_name = "__BRIDGE_CHANNEL__";
inline constexpr std::string_view fetch_channel_data_command = "plugin:__BRIDGE_CHANNEL__|fetch";

// The rejection of a call whose handler answered with text that is not JSON.
inline constexpr std::string_view invalid_result_text = "the command's result is not valid JSON";

inline constexpr std::string_view event_listeners_object_name = "__internal_unstable_listeners_object_id__";
inline constexpr std::string_view event_dispatch_function_name = "__internal_unstable_listeners_function_id__";

// Request and response headers of the ipc scheme.
inline constexpr std::string_view callback_header = "Bridge-Callback";
inline constexpr std::string_view error_header = "Bridge-Error";
inline constexpr std::string_view invoke_key_header = "Bridge-Invoke-Key";
inline constexpr std::string_view response_header = "Bridge-Response";
inline constexpr std::string_view channel_id_header = "Bridge-Channel-Id";

}  // namespace corvanel::bridge
