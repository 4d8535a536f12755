// The short-text JSON parser against the document parser: whatever the first
// takes, the second must take too, as the same value.
#include <cstdlib>
#include <string>

#include "common/json_document.h"
#include "common/json_short_document.h"
#include "fuzz_input.h"

using namespace corvanel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  json::detail::ShortDocumentLease document;
  if (!document.get().parse(text)) return 0;
  json::Value taken;
  document.get().fill(0, taken);

  json::detail::ParserLease parser(text.size());
  std::string widened;
  const auto root = json::detail::parse_root(parser.get(), text, widened);
  if (!root || !(json::detail::value_of(*root) == taken)) std::abort();
  return 0;
}
