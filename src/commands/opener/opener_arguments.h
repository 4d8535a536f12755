// The opener commands' arguments, decoded with the texts every command uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/invoke.h"
#include "common/result.h"

namespace corvanel::commands {

// open_url (url, with) and open_path (path, with).
struct OpenArguments {
  std::string target;
  std::optional<std::string> with;  // a missing member and null both mean none
};

// The error is the full rejection text: "invalid args `<key>` for command
// `<command>`: <message>".
Result<OpenArguments> decode_open_arguments(std::string_view command, std::string_view target_key,
                                            const bridge::InvokeRequest& request);
// reveal_item_in_dir (path).
Result<std::string> decode_reveal_arguments(const bridge::InvokeRequest& request);

}  // namespace corvanel::commands
