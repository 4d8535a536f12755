/*
 * Tests a call's origin against an entry's context; a remote match needs both a URL and a pattern.
 */
#include "commands/access/access_entry.h"

namespace corvanel::commands {

bool EntryContext::matches(const CallOrigin& origin) const {
  if (kind == Kind::local) return origin.is_local();
  return !origin.is_local() && origin.url && url_pattern && url_pattern->matches(*origin.url);
}

}  // namespace corvanel::commands
