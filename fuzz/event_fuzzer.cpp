// Event names and addresses as pages send them: the name rule on the raw
// input, and the event commands' argument decoding of the input as a JSON
// body. A name that passes the rule goes into the page scripts.
#include <cstdint>
#include <cstdlib>

#include "bridge/events/event_address.h"
#include "bridge/events/event_name.h"
#include "bridge/events/event_scripts.h"
#include "commands/arguments.h"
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

  // The event commands' decoding: the name checked by the rule, the target
  // as an address, the handler id and any payload.
  InvokeRequest request;
  request.command = "plugin:event|listen";
  request.body = std::move(parsed).value();
  commands::CommandArguments arguments(request.command, request);
  auto name = arguments.decode<std::string>("event", [](const json::Value& value) -> Result<std::string> {
    auto name_text = commands::as_string(value);
    if (!name_text) return name_text.error();
    if (!is_valid_event_name(*name_text)) return make_error(std::string(event_name_argument_message));
    return std::string(*name_text);
  });
  auto target = arguments.decode<EventAddress>("target", EventAddress::from_json);
  (void)arguments.u32("handler");
  auto payload = arguments.optional_value("payload");
  if (name && target) (void)listen_script(*name, 1, *target, 2);
  if (name && payload) {
    std::uint32_t ids[] = {7};
    (void)emit_script(*name, *payload ? json::write(**payload) : "null", ids);
  }
  return 0;
}
