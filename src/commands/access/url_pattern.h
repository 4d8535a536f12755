// URL patterns for remote access entries: a pattern names a scheme, a host
// and optionally a port, a path, a query and a fragment, each of which may use
// '*' for any run of characters. Richer pattern syntax (named groups, regular
// expressions, optional parts) is refused when the pattern is compiled rather
// than matched wrongly; the built-in access list has no remote entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/url.h"
#include "common/wildcard.h"

namespace corvanel::commands {

class UrlPattern {
 public:
  static Result<UrlPattern> compile(std::string_view pattern);

  bool matches(const Url& url) const;
  const std::string& text() const { return text_; }

 private:
  UrlPattern() = default;

  std::string text_;
  std::optional<WildcardPattern> scheme_;
  std::optional<WildcardPattern> host_;
  std::optional<WildcardPattern> port_;  // empty text: the scheme's default port
  std::optional<WildcardPattern> path_;
  std::optional<WildcardPattern> query_;
  std::optional<WildcardPattern> fragment_;
};

}  // namespace corvanel::commands
