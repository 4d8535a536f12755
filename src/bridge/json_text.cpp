#include "bridge/json_text.h"

#include <simdjson.h>

#include <optional>

#include "common/json.h"
#include "system/thread_exit.h"

namespace corvanel::bridge {

bool is_json_text(std::string_view text) {
  // The parser's buffers stay as large as the largest text it has read, so
  // a large text gets a parser of its own that goes with it.
  constexpr std::size_t reused_parser_limit = 1024 * 1024;
  simdjson::dom::parser& reused = system::thread_own<simdjson::dom::parser>(simdjson::SIMDJSON_MAXSIZE_BYTES);
  std::optional<simdjson::dom::parser> own;
  if (text.size() > reused_parser_limit) own.emplace(simdjson::SIMDJSON_MAXSIZE_BYTES);
  auto& parser = own ? *own : reused;
  const std::size_t capacity = text.size() < 64 ? 64 : text.size();
  if ((parser.capacity() < capacity || parser.max_depth() != json::max_depth) &&
      parser.allocate(capacity, json::max_depth)) {
    return false;
  }
  simdjson::dom::element root;
  const auto error = parser.parse(text.data(), text.size(), true).get(root);
  // An integer beyond 64 bits is valid JSON that this parser does not read;
  // the host's own parse reads it as a double.
  if (error == simdjson::NUMBER_ERROR) return json::parse(text).ok();
  return error == simdjson::SUCCESS;
}

}  // namespace corvanel::bridge
