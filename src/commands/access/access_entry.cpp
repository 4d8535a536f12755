#include "commands/access/access_entry.h"

#include <algorithm>

namespace corvanel::commands {

bool EntryContext::matches(const CallOrigin& origin) const {
  if (kind == Kind::local) return origin.is_local();
  return !origin.is_local() && origin.url && url_pattern && url_pattern->matches(*origin.url);
}

bool AccessEntry::covers(std::string_view window_label, std::string_view webview_label) const {
  const auto any_matches = [](const std::vector<WildcardPattern>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const WildcardPattern& p) { return p.matches(label); });
  };
  return any_matches(webview_patterns, webview_label) || any_matches(window_patterns, window_label);
}

}  // namespace corvanel::commands
