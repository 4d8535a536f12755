// Event names and addresses as pages send them: the name rule on the raw
// input, and the event commands' argument decoding of the input as a JSON
// body. A name that passes the rule goes into the page scripts.
#include <cstdint>
#include <cstdlib>

#include "bridge/event_address.h"
#include "bridge/event_arguments.h"
#include "bridge/event_name.h"
#include "bridge/event_scripts.h"
#include "common/json.h"
#include "fuzz_input.h"

using namespace corvanel;
using namespace corvanel::bridge;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  if (is_valid_event_name(text)) {
    // The rule is what keeps a name inside the quotes it is written between.
    if (text.find_first_of("'\"\\\n\r<>") != std::string_view::npos) std::abort();
    (void)unlisten_script(text, 1);
    std::uint32_t ids[] = {1, 2};
    (void)emit_script(text, "null", ids);
  }

  auto parsed = json::parse(text);
  if (!parsed) return 0;
  if (auto address = EventAddress::from_json(*parsed)) {
    auto back = EventAddress::from_json(address->to_json());
    if (!back || !(*back == *address)) std::abort();
    (void)address_matches(*address, EventAddress::any());
    (void)address_matches(EventAddress::window("main"), *address);
  }

  InvokeRequest request;
  request.command = "plugin:event|listen";
  request.body = std::move(parsed).value();
  (void)event_arguments::event_name(request.command, "event", request);
  (void)event_arguments::address(request.command, "target", request);
  (void)event_arguments::id(request.command, "handler", request);
  auto payload = event_arguments::optional_payload(request.command, "payload", request);
  if (payload) {
    auto name = event_arguments::event_name(request.command, "event", request);
    if (name) {
      std::uint32_t ids[] = {7};
      (void)emit_script(*name, *payload, ids);
    }
  }
  return 0;
}
