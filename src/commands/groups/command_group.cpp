/*
 * Runs a command group by looking up the command's name in its handler table, and supplies the
 * converters and JSON helpers that the groups share. The list converters accept or refuse an array
 * as a whole: the first bad element ends the conversion with an error that describes that element.
 * Their errors are bare messages, to which CommandArguments::decode adds the argument and command
 * names.
 */
#include "commands/groups/command_group.h"

namespace corvanel::commands {

bool CommandGroup::handle(bridge::Invoke& invoke) {
  auto found = handlers_.find(invoke.request.command);
  // False leaves the call unanswered, so the caller can still offer it elsewhere. Once a handler
  // has run, the result is true even if it rejected the call.
  if (found == handlers_.end()) return false;
  found->second(invoke);
  return true;
}

// Integers are accepted and converted. Beyond 2^53 a double cannot hold every integer, so large
// values may be rounded.
Result<double> as_f64(const json::Value& value) {
  if (!value.is_number()) return make_error(invalid_type_text(value, "f64"));
  const json::Number& number = value.as_number();
  switch (number.kind) {
    case json::Number::Kind::signed_integer: return static_cast<double>(number.signed_value);
    case json::Number::Kind::unsigned_integer: return static_cast<double>(number.unsigned_value);
    case json::Number::Kind::floating: return number.floating_value;
  }
  return number.floating_value;
}

// The vector is new but its views point into value, which must outlive the list.
Result<std::vector<std::string_view>> as_string_list(const json::Value& value) {
  if (!value.is_array()) return make_error(invalid_type_text(value, "a sequence of strings"));
  std::vector<std::string_view> list;
  list.reserve(value.as_array().size());
  for (const auto& element : value.as_array()) {
    auto text = as_string(element);
    if (!text) return text.error();
    list.push_back(*text);
  }
  return list;
}

Result<std::vector<std::uint8_t>> as_bytes(const json::Value& value) {
  if (!value.is_array()) return make_error(invalid_type_text(value, "a sequence of bytes"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.as_array().size());
  for (const auto& element : value.as_array()) {
    const json::Number* number = element.is_number() ? &element.as_number() : nullptr;
    if (number == nullptr || !number->is_integer()) return make_error(invalid_type_text(element, "u8"));
    // The kind says which member holds the number, so the range test and the cast below both
    // choose by it. 255 fits, -1 and 256 are an invalid value, and 1.5 was already refused above
    // as an invalid type.
    const bool fits = number->kind == json::Number::Kind::signed_integer
                          ? number->signed_value >= 0 && number->signed_value <= 255
                          : number->unsigned_value <= 255;
    if (!fits) return make_error("invalid value: " + json::describe(element) + ", expected u8");
    bytes.push_back(static_cast<std::uint8_t>(number->kind == json::Number::Kind::signed_integer
                                                  ? number->signed_value
                                                  : number->unsigned_value));
  }
  return bytes;
}

void resolve_value(bridge::Invoke& invoke, const json::Value& value) { invoke.responder.resolve_written_json(json::write(value)); }

json::Value position_json(const window::PhysicalPosition& position) {
  return json::Object{{"x", json::Value(position.x)}, {"y", json::Value(position.y)}};
}

json::Value size_json(const window::PhysicalSize& size) {
  return json::Object{{"width", json::Value(size.width)}, {"height", json::Value(size.height)}};
}

}  // namespace corvanel::commands
