// One entry of an access list: the context (local pages, or remote pages whose
// URL matches a pattern) and the window and web-view labels it covers, with
// the id of the scope values it carries.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "commands/access/call_origin.h"
#include "commands/access/url_pattern.h"
#include "common/wildcard.h"

namespace corvanel::commands {

struct EntryContext {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  std::optional<UrlPattern> url_pattern;  // remote only

  static EntryContext local() { return {}; }
  static EntryContext remote(UrlPattern pattern) { return {Kind::remote, std::move(pattern)}; }
  bool matches(const CallOrigin& origin) const;
};

struct AccessEntry {
  EntryContext context;
  std::vector<WildcardPattern> window_patterns;
  std::vector<WildcardPattern> webview_patterns;
  std::optional<std::uint64_t> scope_id;

  // A web-view pattern (tried first) or a window pattern matches its label.
  // Here rather than out of line: every access decision asks it.
  bool covers(std::string_view window_label, std::string_view webview_label) const {
    for (const WildcardPattern& pattern : webview_patterns) {
      if (pattern.matches(webview_label)) return true;
    }
    for (const WildcardPattern& pattern : window_patterns) {
      if (pattern.matches(window_label)) return true;
    }
    return false;
  }
};

}  // namespace corvanel::commands
