// The web-message decoder: the JSON text a page posts over the message
// channel.
#include "bridge/web_message.h"
#include "fuzz_input.h"

using namespace corvanel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)bridge::parse_web_message(fuzz::as_text(data, size));
  return 0;
}
