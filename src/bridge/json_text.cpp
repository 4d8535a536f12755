#include "bridge/json_text.h"

#include <simdjson.h>

#include "common/json.h"

namespace corvanel::bridge {

bool is_json_text(std::string_view text) {
  thread_local simdjson::dom::parser parser(simdjson::SIMDJSON_MAXSIZE_BYTES);
  if (parser.allocate(text.size() < 64 ? 64 : text.size(), json::max_depth)) return false;
  simdjson::dom::element root;
  return parser.parse(text.data(), text.size(), true).get(root) == simdjson::SUCCESS;
}

}  // namespace corvanel::bridge
