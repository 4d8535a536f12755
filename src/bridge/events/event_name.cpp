#include "bridge/events/event_name.h"

#include <string>

#include "common/json.h"
#include "common/unicode.h"

namespace corvanel::bridge {

bool is_valid_event_name(std::string_view name) {
  std::size_t at = 0;
  while (at < name.size()) {
    const auto c = static_cast<unsigned char>(name[at]);
    if (c < 0x80) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '/' || c == ':' || c == '_';
      if (!ok) return false;
      ++at;
      continue;
    }
    const auto decoded = unicode::decode_utf8(name, at);
    if (!decoded || !unicode::is_alphanumeric(*decoded)) return false;
  }
  return true;
}

Error invalid_event_name_error(std::string_view name) {
  // Quoted as JSON so that a name with a quote or a control character
  // cannot blur where it ends.
  return make_error("only alphanumeric, '-', '/', ':', '_' permitted for event names: " + json::quote(name));
}

}  // namespace corvanel::bridge
