// Command arguments: the body is the input as JSON (or, when it is not
// JSON, raw bytes); every accessor is asked for a fixed set of keys and for
// the key named by the input's first line.
#include <string>

#include "commands/arguments.h"
#include "common/json.h"
#include "fuzz_input.h"

using namespace corvanel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  std::string_view body = text;
  std::string_view named_key = fuzz::take_line(body);

  bridge::InvokeRequest request;
  request.command = "plugin:fuzz|run";
  if (auto parsed = json::parse(body)) {
    (void)json::describe(*parsed);
    request.body = std::move(parsed).value();
  } else {
    request.body = http::Bytes(body.begin(), body.end());
  }

  commands::CommandArguments arguments(request.command, request);
  const std::string_view keys[] = {"a", "name", "id", "value", "", named_key};
  for (std::string_view key : keys) {
    (void)commands::decode_argument(request.command, key, request);
    (void)arguments.string(key);
    (void)arguments.u32(key);
    (void)arguments.boolean(key);
    (void)arguments.optional_value(key);
    if (auto value = arguments.value(key)) {
      (void)json::describe(**value);
      (void)commands::invalid_type_text(**value, "anything");
    }
  }
  return 0;
}
