// The access list compiled into the executable: what the main window's grant
// over the manifests of the built-in command groups and of the opener
// resolves to.
#pragma once

#include "commands/access/access_list.h"
#include "common/result.h"

namespace corvanel::commands {

// Fails only if the compiled-in data were malformed (a start-up failure).
Result<AccessList> build_builtin_access_list();

}  // namespace corvanel::commands
