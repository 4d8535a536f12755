/*
 * Reads typed arguments from a request's JSON body. Each reader gets its member through one shared
 * lookup, which refuses a bytes body or a missing required key, and then checks or converts the
 * value. Errors pass through one helper that puts the key and the command before the reason, so a
 * page can tell which argument of which call failed.
 */
#include "bridge/event_arguments.h"

#include <limits>
#include <variant>

#include "bridge/event_name.h"

namespace corvanel::bridge::event_arguments {
namespace {

Error argument_error(std::string_view command, std::string_view key, std::string_view message) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += message;
  return make_error(std::move(text));
}

// Words a value for the "invalid type" and "invalid value" errors. Scalars are shown with their
// content, so -1 becomes integer `-1`, while arrays and objects are named only by kind, which
// keeps their contents out of the message.
std::string describe(const json::Value& value) {
  if (value.is_null()) return "null";
  if (value.is_bool()) return value.as_bool() ? "boolean `true`" : "boolean `false`";
  if (value.is_number()) {
    const auto& number = value.as_number();
    switch (number.kind) {
      case json::Number::Kind::signed_integer:
        return "integer `" + std::to_string(number.signed_value) + "`";
      case json::Number::Kind::unsigned_integer:
        return "integer `" + std::to_string(number.unsigned_value) + "`";
      case json::Number::Kind::floating:
        return "floating point `" + json::format_double(number.floating_value) + "`";
    }
  }
  if (value.is_string()) return "string " + json::quote(value.as_string());
  if (value.is_array()) return "sequence";
  return "map";
}

// The member named `key`; nullptr when `optional` and it is missing.
Result<const json::Value*> find(std::string_view command, std::string_view key, const InvokeRequest& request,
                                bool optional = false) {
  const std::string command_text(command);
  if (key.empty())
    return argument_error(command, key, "command " + command_text + " has an argument with no name with a non-optional value");
  // This test must come before the std::get below, which would throw on a bytes body. It applies
  // to optional keys too, so a bytes payload is an error even where a missing key is not.
  if (std::holds_alternative<http::Bytes>(request.body))
    return argument_error(command, key,
                          "command " + command_text + " expected a value for key " + std::string(key) +
                              " but the IPC call used a bytes payload");
  const json::Value* value = std::get<json::Value>(request.body).find(key);
  // A null pointer gets past this line only when optional is set. That is why the readers of
  // required keys dereference the result without a check, and optional_payload tests it first.
  if (!value && !optional)
    return argument_error(command, key, "command " + command_text + " missing required key " + std::string(key));
  return value;
}

}  // namespace

Result<std::string> event_name(std::string_view command, std::string_view key, const InvokeRequest& request) {
  auto found = find(command, key, request);
  if (!found) return std::move(found).error();
  const json::Value& value = **found;
  // The type is checked before the text is read, so a number or null is reported as a wrong type
  // and not as a bad event name.
  if (!value.is_string())
    return argument_error(command, key, "invalid type: " + describe(value) + ", expected a borrowed string");
  if (!is_valid_event_name(value.as_string())) return argument_error(command, key, event_name_argument_message);
  return value.as_string();
}

Result<EventAddress> address(std::string_view command, std::string_view key, const InvokeRequest& request) {
  auto found = find(command, key, request);
  if (!found) return std::move(found).error();
  auto parsed = EventAddress::from_json(**found);
  // The parser's own message is wrapped here, because it does not receive the key or the command.
  if (!parsed) return argument_error(command, key, parsed.error().message);
  return std::move(parsed).value();
}

Result<std::uint32_t> id(std::string_view command, std::string_view key, const InvokeRequest& request) {
  auto found = find(command, key, request);
  if (!found) return std::move(found).error();
  const json::Value& value = **found;
  if (value.is_number()) {
    const auto& number = value.as_number();
    constexpr auto max = std::numeric_limits<std::uint32_t>::max();
    // A whole number may be held in signed or unsigned form, so both are tested against the 32-bit
    // maximum. 4294967295 is accepted in either form, and 4294967296 falls through to the errors.
    if (number.kind == json::Number::Kind::signed_integer && number.signed_value >= 0 &&
        static_cast<std::uint64_t>(number.signed_value) <= max)
      return static_cast<std::uint32_t>(number.signed_value);
    if (number.kind == json::Number::Kind::unsigned_integer && number.unsigned_value <= max)
      return static_cast<std::uint32_t>(number.unsigned_value);
    // A whole number out of range is an invalid value, as in "invalid value: integer `-1`", while
    // a string or a fraction such as 1.5 is an invalid type.
    if (number.is_integer())
      return argument_error(command, key, "invalid value: " + describe(value) + ", expected an unsigned 32-bit integer");
  }
  return argument_error(command, key, "invalid type: " + describe(value) + ", expected an unsigned 32-bit integer");
}

Result<std::string> optional_payload(std::string_view command, std::string_view key, const InvokeRequest& request) {
  auto found = find(command, key, request, true);
  if (!found) return std::move(found).error();
  // A missing key and an explicit null give the same text, so later code cannot tell them apart.
  return *found ? json::write(**found) : std::string("null");
}

}  // namespace corvanel::bridge::event_arguments
