#include "commands/access/access_entry.h"

namespace corvanel::commands {

bool EntryContext::matches(const CallOrigin& origin) const {
  if (kind == Kind::local) return origin.is_local();
  return !origin.is_local() && origin.url && url_pattern && url_pattern->matches(*origin.url);
}

bool AccessEntry::covers(std::string_view window_label, std::string_view webview_label) const {
  for (const WildcardPattern& pattern : webview_patterns) {
    if (pattern.matches(webview_label)) return true;
  }
  for (const WildcardPattern& pattern : window_patterns) {
    if (pattern.matches(window_label)) return true;
  }
  return false;
}

}  // namespace corvanel::commands
