// Taking a command's named arguments out of its request, with the texts that
// pages see when an argument is missing or has the wrong type. Every command
// decodes through here so that all of them fail alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/invoke.h"
#include "common/json.h"
#include "common/result.h"

namespace corvanel::commands {

// An argument failure's message (without the "invalid args" wrapping).
using ArgumentError = Error;

// "invalid args `<key>` for command `<command>`: <message>"
std::string argument_error_text(std::string_view key, std::string_view command, std::string_view message);

// "invalid type: <description>, expected <expected>"
std::string invalid_type_text(const json::Value& value, std::string_view expected);

// The argument's JSON value: fails for an empty key, a bytes payload, or a
// body that is not an object with a member of exactly that name.
Result<const json::Value*> find_argument(std::string_view command, std::string_view key,
                                         const bridge::InvokeRequest& request);

// The argument as text ("a borrowed string"). The view points into the
// request, which is not consumed.
Result<std::string_view> decode_argument(std::string_view command, std::string_view key,
                                         const bridge::InvokeRequest& request);

// One command's arguments. Each accessor returns the value, or an error whose
// text is the full rejection ("invalid args ..."), ready for the page.
class CommandArguments {
 public:
  CommandArguments(std::string_view command, const bridge::InvokeRequest& request)
      : command_(command), request_(&request) {}

  Result<std::string_view> string(std::string_view key) const;
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  // Any JSON value.
  Result<const json::Value*> value(std::string_view key) const;
  // Any JSON value; nullptr when the member is missing or null.
  Result<const json::Value*> optional_value(std::string_view key) const;

  // A value converted by convert(const json::Value&) -> Result<T>, whose error
  // message is wrapped like the others'.
  template <typename T, typename Convert>
  Result<T> decode(std::string_view key, Convert&& convert) const {
    auto found = find_argument(command_, key, *request_);
    if (!found) return wrap(key, found.error());
    auto converted = std::forward<Convert>(convert)(**found);
    if (!converted) return wrap(key, converted.error());
    return std::move(converted).value();
  }

  std::string_view command() const { return command_; }

 private:
  Error wrap(std::string_view key, const Error& error) const {
    return make_error(argument_error_text(key, command_, error.message));
  }

  std::string_view command_;
  const bridge::InvokeRequest* request_;
};

// Converters for CommandArguments::decode, with the matching type texts.
Result<std::string_view> as_string(const json::Value& value);
Result<std::uint32_t> as_u32(const json::Value& value);
Result<bool> as_bool(const json::Value& value);

// Rejects the call with the error's text as a JSON string.
void reject_with(bridge::Invoke& invoke, const Error& error);

}  // namespace corvanel::commands
