/*
 * Reads the opener commands' arguments from a request's JSON body and words the error when one is
 * missing or has the wrong type. Both decoders look a member up with find and then check and copy
 * it with text. Their failures are worded through wrap, so each names the key and the command at
 * fault.
 */
#include "commands/opener_arguments.h"

#include <variant>

namespace corvanel::commands {
namespace {

// Type names of the opener's arguments in an invalid-type error.
constexpr std::string_view text_type = "a string";
constexpr std::string_view path_type = "path string";

std::string wrap(std::string_view key, std::string_view command, std::string_view message) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(message);
  return text;
}

// Names the value as an invalid-type error shows it: 5 gives "integer `5`", true gives "boolean
// `true`". The string case comes last because it is what remains after the other kinds are ruled
// out.
std::string describe(const json::Value& value) {
  if (value.is_null()) return "null";
  if (value.is_bool()) return value.as_bool() ? "boolean `true`" : "boolean `false`";
  if (value.is_number()) {
    const json::Number& n = value.as_number();
    switch (n.kind) {
      case json::Number::Kind::signed_integer:
        return "integer `" + std::to_string(n.signed_value) + "`";
      case json::Number::Kind::unsigned_integer:
        return "integer `" + std::to_string(n.unsigned_value) + "`";
      case json::Number::Kind::floating:
        return "floating point `" + json::format_double(n.floating_value) + "`";
    }
  }
  if (value.is_array()) return "sequence";
  if (value.is_object()) return "map";
  return "string " + json::quote(value.as_string());
}

// The member's value; nullptr when it is missing and optional is set.
Result<const json::Value*> find(std::string_view command, std::string_view key, const bridge::InvokeRequest& request,
                                bool optional) {
  // std::get below throws if the body holds bytes, so this test has to come first. It fails the
  // call for an optional key too.
  if (std::holds_alternative<http::Bytes>(request.body)) {
    return make_error(wrap(key, command,
                           "command " + std::string(command) + " expected a value for key " + std::string(key) +
                               " but the IPC call used a bytes payload"));
  }
  const auto& body = std::get<json::Value>(request.body);
  const json::Value* value = body.find(key);
  // A member that is present but null isn't missing. For a required "url" it gets past here, and
  // text then reports "invalid type: null, expected a string".
  if (!value && !optional) {
    return make_error(
        wrap(key, command, "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  return value;
}

Result<std::string> text(std::string_view command, std::string_view key, const json::Value& value,
                         std::string_view expected) {
  if (!value.is_string()) {
    return make_error(wrap(key, command, "invalid type: " + describe(value) + ", expected " + std::string(expected)));
  }
  return value.as_string();
}

}  // namespace

Result<OpenArguments> decode_open_arguments(std::string_view command, std::string_view target_key,
                                            const bridge::InvokeRequest& request) {
  Result<const json::Value*> target = find(command, target_key, request, false);
  if (!target) return std::move(target).error();
  // The double dereference is valid because find, with optional unset, succeeds only with a
  // pointer that isn't null.
  Result<std::string> target_text = text(command, target_key, **target, text_type);
  if (!target_text) return std::move(target_text).error();

  OpenArguments out{std::move(*target_text), std::nullopt};
  Result<const json::Value*> with = find(command, "with", request, true);
  if (!with) return std::move(with).error();
  // A missing "with" and a null one both leave out.with empty, which the commands take as no
  // program named. Other values that aren't strings are errors.
  if (*with && !(*with)->is_null()) {
    Result<std::string> program = text(command, "with", **with, text_type);
    if (!program) return std::move(program).error();
    out.with = std::move(*program);
  }
  return out;
}

Result<std::string> decode_reveal_arguments(const bridge::InvokeRequest& request) {
  // Used only in the error texts here, but it repeats the name the plugin dispatches on, so a
  // rename has to change both.
  constexpr std::string_view command = "reveal_item_in_dir";
  Result<const json::Value*> path = find(command, "path", request, false);
  if (!path) return std::move(path).error();
  return text(command, "path", **path, path_type);
}

}  // namespace corvanel::commands
