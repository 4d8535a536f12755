// The URL parser. Input: "<input>" alone, or "<base>\n<input>" to parse
// relative to a base. Besides not crashing, a serialized URL must parse back
// to itself.
#include <cstdlib>
#include <string>

#include "common/url.h"
#include "fuzz_input.h"

using namespace corvanel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  auto check_round_trip = [](const Url& url) {
    std::string href = url.href();
    (void)url.origin();
    (void)url.host_name();
    auto again = parse_url(href);
    if (!again) std::abort();  // a serialized URL no longer parses
    if (again->href() != href) std::abort();
  };

  if (auto url = parse_url(text)) check_round_trip(*url);

  std::string_view rest = text;
  std::string_view base_text = fuzz::take_line(rest);
  if (auto base = parse_url(base_text)) {
    if (auto url = parse_url(rest, &*base)) check_round_trip(*url);
  }
  return 0;
}
