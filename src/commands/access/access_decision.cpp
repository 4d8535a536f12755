#include "commands/access/access_decision.h"

namespace corvanel::commands {

std::string not_allowed_by_acl(std::string_view command) {
  std::string text = "Command ";
  text.append(command);
  text.append(" not allowed by ACL");
  return text;
}

LocalOrigins default_local_origins() { return {{"bridge", "ipc"}, false}; }

Result<std::vector<AccessEntry>> decide_access(const AccessList& list, std::string_view command,
                                               std::string_view window_label, std::string_view webview_label,
                                               const Url& url, const LocalOrigins& local) {
  const CallOrigin origin = classify_origin(url, local);
  std::optional<std::vector<AccessEntry>> entries;
  bool has_app_manifest = false;
  {
    auto guard = list.lock();
    entries = list.check_access(command, window_label, webview_label, origin);
    has_app_manifest = list.has_app_manifest();
  }
  const bool is_plugin_command = command.starts_with("plugin:");
  // The channel-data fetch is how large results reach any page, so it is never
  // refused here.
  if ((is_plugin_command || has_app_manifest) && command != bridge::fetch_channel_data_command && !entries) {
    return make_error(not_allowed_by_acl(command));
  }
  if (!entries) return std::vector<AccessEntry>{};
  return std::move(*entries);
}

AccessHook make_access_hook(const AccessList& list, LocalOrigins local) {
  return [&list, local = std::move(local)](std::string_view command, const std::string& window_label,
                                           const std::string& webview_label, const Url& url) -> Result<void> {
    Result<std::vector<AccessEntry>> decision = decide_access(list, command, window_label, webview_label, url, local);
    if (!decision) return std::move(decision).error();
    return {};
  };
}

}  // namespace corvanel::commands
