// WindowConfig decoding from JSON text, plus the address and colour forms
// it reads out of its fields.
#include "config/window_config_json.h"
#include "fuzz_input.h"

using namespace corvanel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  (void)decode_window_config_json(text);
  (void)window_url_from_text(text);
  (void)parse_hex_color(text);
  return 0;
}
