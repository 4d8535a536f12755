// The host's access decision for one command request, made before any
// handler sees the request.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bridge/names.h"
#include "commands/access/access_list.h"
#include "commands/access/call_origin.h"
#include "common/result.h"
#include "common/url.h"

namespace corvanel::commands {

// The refusal a page sees; it names the command as sent and nothing else.
std::string not_allowed_by_acl(std::string_view command);

// The custom schemes that every web view of this program registers.
LocalOrigins default_local_origins();

// Classifies the origin, checks the list, and refuses a plugin command (or,
// with an application manifest, any command) that no entry grants. The
// granting entries stay in the list; AccessList::check_access copies them out
// for whoever needs their scopes.
Result<void> decide_access(const AccessList& list, std::string_view command, std::string_view window_label,
                           std::string_view webview_label, const Url& url, const LocalOrigins& local);

// The decision in the form that dispatch calls. The list must outlive it.
using AccessHook = std::function<Result<void>(std::string_view command, const std::string& window_label,
                                              const std::string& webview_label, const Url& url)>;
AccessHook make_access_hook(const AccessList& list, LocalOrigins local = default_local_origins());
// The same for web views whose local scheme words differ: local_origins_of
// gives those of the receiving web view, by its label.
using LocalOriginsOf = std::function<const LocalOrigins&(const std::string& webview_label)>;
AccessHook make_access_hook(const AccessList& list, LocalOriginsOf local_origins_of);

}  // namespace corvanel::commands
