/*
 * Turns the JSON arguments of the opener commands into plain strings or an error text for the
 * page. Both decoders read members through CommandArguments and accept nothing but JSON strings,
 * and decoding stops at the first bad member. Whether a target may be opened is not decided here.
 */
#include "commands/opener/opener_arguments.h"

#include "commands/arguments.h"

namespace corvanel::commands {
namespace {

// Type names of the opener's arguments in an invalid-type error.
constexpr std::string_view text_type = "a string";
constexpr std::string_view path_type = "path string";

// The expected name only words the error; text and path arguments pass the same test.
Result<std::string> text_of(const json::Value& value, std::string_view expected) {
  if (!value.is_string()) return make_error(invalid_type_text(value, expected));
  return value.as_string();
}

Result<std::string> as_text(const json::Value& value) { return text_of(value, text_type); }
Result<std::string> as_path(const json::Value& value) { return text_of(value, path_type); }

}  // namespace

Result<OpenArguments> decode_open_arguments(std::string_view command, std::string_view target_key,
                                            const bridge::InvokeRequest& request) {
  const CommandArguments arguments(command, request);
  Result<std::string> target = arguments.decode<std::string>(target_key, as_text);
  if (!target) return std::move(target).error();

  OpenArguments out{std::move(*target), std::nullopt};
  Result<const json::Value*> with = arguments.optional_value("with");
  if (!with) return std::move(with).error();
  // A null pointer inside a successful result means no program was given, so out.with stays empty.
  if (*with) {
    Result<std::string> program = as_text(**with);
    // optional_value hands over the raw value, so the key and command are added to the message
    // here.
    if (!program) return make_error(argument_error_text("with", command, program.error().message));
    out.with = std::move(*program);
  }
  return out;
}

Result<std::string> decode_reveal_arguments(const bridge::InvokeRequest& request) {
  return CommandArguments("reveal_item_in_dir", request).decode<std::string>("path", as_path);
}

}  // namespace corvanel::commands
