#include "commands/access/access_decision.h"

namespace corvanel::commands {

std::string not_allowed_by_acl(std::string_view command) {
  std::string text = "Command ";
  text.append(command);
  text.append(" not allowed by ACL");
  return text;
}

LocalOrigins default_local_origins() { return {{"bridge", "ipc"}, false}; }

Result<void> decide_access(const AccessList& list, std::string_view command, std::string_view window_label,
                           std::string_view webview_label, const Url& url, const LocalOrigins& local) {
  const bool is_plugin_command = command.starts_with("plugin:");
  // The channel-data fetch is how large results reach any page, so it is never
  // refused here. Whatever the list does not govern is allowed without looking
  // at the origin or the list: an application command, when the program has
  // no manifest of its own, is the commonest call of all.
  const bool governed = (is_plugin_command || list.has_app_manifest()) && command != bridge::fetch_channel_data_command;
  if (governed && !list.grants(command, window_label, webview_label, classify_origin(url, local))) {
    return make_error(not_allowed_by_acl(command));
  }
  return {};
}

AccessHook make_access_hook(const AccessList& list, LocalOrigins local) {
  return [&list, local = std::move(local)](std::string_view command, const std::string& window_label,
                                           const std::string& webview_label, const Url& url) -> Result<void> {
    return decide_access(list, command, window_label, webview_label, url, local);
  };
}

AccessHook make_access_hook(const AccessList& list, LocalOriginsOf local_origins_of) {
  return [&list, local_origins_of = std::move(local_origins_of)](
             std::string_view command, const std::string& window_label, const std::string& webview_label,
             const Url& url) -> Result<void> {
    return decide_access(list, command, window_label, webview_label, url, local_origins_of(webview_label));
  };
}

}  // namespace corvanel::commands
