/*
 * Looks up named arguments in a request's JSON body, converts them, and words the errors.
 * find_argument and the as_ converters return bare messages, and the CommandArguments methods add
 * the argument and command names around them. Results that are views or pointers refer to the
 * request's own JSON, so the request must outlive them and its body must stay unchanged.
 */
#include "commands/arguments.h"

namespace corvanel::commands {

// For key "name" of command "greet" with nothing sent, the page reads: invalid args `name` for
// command `greet`: command greet missing required key name.
std::string argument_error_text(std::string_view key, std::string_view command, std::string_view message) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += message;
  return text;
}

std::string invalid_type_text(const json::Value& value, std::string_view expected) {
  return "invalid type: " + json::describe(value) + ", expected " + std::string(expected);
}

Result<const json::Value*> find_argument(std::string_view command, std::string_view key,
                                         const bridge::InvokeRequest& request) {
  const auto command_text = [&] { return std::string(command); };
  const auto key_text = [&] { return std::string(key); };
  if (key.empty()) {
    return make_error("command " + command_text() + " has an argument with no name with a non-optional value");
  }
  // This test has to come before the std::get below, which throws when the variant holds bytes.
  if (std::holds_alternative<http::Bytes>(request.body)) {
    return make_error("command " + command_text() + " expected a value for key " + key_text() +
                      " but the IPC call used a bytes payload");
  }
  const json::Value* member = std::get<json::Value>(request.body).find(key);
  if (member == nullptr) return make_error("command " + command_text() + " missing required key " + key_text());
  return member;
}

Result<std::string_view> as_string(const json::Value& value) {
  if (!value.is_string()) return make_error(invalid_type_text(value, "a borrowed string"));
  return std::string_view(value.as_string());
}

// Both integer kinds are range checked before the cast, so 4294967295 passes while -1 and
// 4294967296 fail as an invalid value. A floating number falls through to the invalid type error,
// even when it is whole.
Result<std::uint32_t> as_u32(const json::Value& value) {
  if (value.is_number()) {
    const json::Number& number = value.as_number();
    if (number.kind == json::Number::Kind::signed_integer) {
      if (number.signed_value >= 0 && number.signed_value <= 0xFFFFFFFFll) {
        return static_cast<std::uint32_t>(number.signed_value);
      }
      return make_error("invalid value: " + json::describe(value) + ", expected u32");
    }
    if (number.kind == json::Number::Kind::unsigned_integer) {
      if (number.unsigned_value <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(number.unsigned_value);
      return make_error("invalid value: " + json::describe(value) + ", expected u32");
    }
  }
  return make_error(invalid_type_text(value, "u32"));
}

Result<bool> as_bool(const json::Value& value) {
  if (!value.is_bool()) return make_error(invalid_type_text(value, "a boolean"));
  return value.as_bool();
}

// Returns the bare message on failure, without the "invalid args" wrapping that
// CommandArguments::string adds.
Result<std::string_view> decode_argument(std::string_view command, std::string_view key,
                                         const bridge::InvokeRequest& request) {
  auto found = find_argument(command, key, request);
  if (!found) return std::move(found).error();
  return as_string(**found);
}

Result<std::string_view> CommandArguments::string(std::string_view key) const {
  return decode<std::string_view>(key, as_string);
}

Result<std::uint32_t> CommandArguments::u32(std::string_view key) const { return decode<std::uint32_t>(key, as_u32); }

Result<bool> CommandArguments::boolean(std::string_view key) const { return decode<bool>(key, as_bool); }

Result<const json::Value*> CommandArguments::value(std::string_view key) const {
  auto found = find_argument(command_, key, *request_);
  if (!found) return wrap(key, found.error());
  return *found;
}

Result<const json::Value*> CommandArguments::optional_value(std::string_view key) const {
  // An empty key and a bytes payload are errors even for an optional argument. value fails for
  // both and supplies the wrapped text, and the std::get below is not reached with a bytes body.
  if (key.empty() || std::holds_alternative<http::Bytes>(request_->body)) return value(key);
  const json::Value* member = std::get<json::Value>(request_->body).find(key);
  // The cast gives the null pointer its type, so this is a successful result holding nullptr, not
  // a failure. Callers need two checks: the result first, then the pointer.
  if (member == nullptr || member->is_null()) return static_cast<const json::Value*>(nullptr);
  return member;
}

void reject_with(bridge::Invoke& invoke, const Error& error) { invoke.responder.reject(json::Value(error.message)); }

}  // namespace corvanel::commands
