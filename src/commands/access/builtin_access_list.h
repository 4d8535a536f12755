// The access list compiled into the executable: what the main window's grant
// over the manifests of the built-in command groups and of the opener
// resolves to.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "commands/access/access_list.h"
#include "common/json.h"
#include "common/result.h"

namespace corvanel::commands {

// Fails only if the compiled-in data were malformed (a start-up failure).
Result<AccessList> build_builtin_access_list();

// The compiled-in JSON texts of a scope, each one value; any that is not
// fails them all.
Result<std::vector<json::Value>> parse_builtin_json(std::span<const std::string_view> texts);

}  // namespace corvanel::commands
