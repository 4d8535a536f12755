// What the relay and its clients say to each other over the loopback
// socket. Every message, both ways, ends with a NUL byte, as on the engine's
// own pipe, and is one of two kinds:
//
//   - a protocol message: a JSON object, so its first byte is '{'; the relay
//     passes it between the client and the browser untouched;
//   - a control message of the relay itself: any message whose first byte is
//     not '{', a verb and its argument separated by one space.
//
// A connection, in order:
//   client: <secret>                 anything else, and the relay closes the
//                                    connection at once
//   client: {"userDataFolder":"/unix/path","arguments":"--a --b","language":"en-US"}
//   relay:  started <browser pid>    or  failed <why>, and the connection closes
//   ... protocol messages both ways, and control messages:
//   client: kill <pid>               SIGKILL for the browser or one of its
//                                    descendants (a renderer)
//   relay:  killed <pid>             or  refused <pid> <why>
//   client: renderers
//   relay:  renderers <pid> <pid>... the browser's renderer processes
//   relay:  ended <how>              the browser ended ("exit status 0",
//                                    "signal Killed"); the last message
// The relay answers kill and renderers in the order they were asked. When the
// client closes its side, the relay closes the browser's pipe and waits for
// it to end (killing it after a grace period).
//
// Shared by the relay (a Linux program) and the runtime's link (a Windows
// library), so it holds no platform code.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanel::engine_relay {

// Set for the relay's program: "127.0.0.1:<port>:<secret>".
inline constexpr std::string_view address_variable = "CORVANEL_ENGINE_RELAY";

inline constexpr std::string_view started_verb = "started";
inline constexpr std::string_view failed_verb = "failed";
inline constexpr std::string_view ended_verb = "ended";
inline constexpr std::string_view kill_verb = "kill";
inline constexpr std::string_view killed_verb = "killed";
inline constexpr std::string_view refused_verb = "refused";
inline constexpr std::string_view renderers_verb = "renderers";

inline bool is_control(std::string_view message) { return message.empty() || message.front() != '{'; }

struct Control {
  std::string_view verb;
  std::string_view argument;
};

inline Control parse_control(std::string_view message) {
  const auto space = message.find(' ');
  if (space == std::string_view::npos) return {message, {}};
  return {message.substr(0, space), message.substr(space + 1)};
}

// A control message with its terminator, ready to send.
inline std::string control_message(std::string_view verb, std::string_view argument = {}) {
  std::string message(verb);
  if (!argument.empty()) {
    message += ' ';
    message += argument;
  }
  message.push_back('\0');
  return message;
}

// A process id at the start of text (a decimal number), and nothing when
// there is none.
inline std::optional<std::uint64_t> leading_number(std::string_view text) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return number;
}

struct Address {
  std::string host;
  std::uint16_t port = 0;
  std::string secret;
};

inline std::optional<Address> parse_address(std::string_view text) {
  const auto first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = text.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view port_text = text.substr(first + 1, second - first - 1);
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (error != std::errc() || end != port_text.data() + port_text.size() || port == 0) return std::nullopt;
  Address address{std::string(text.substr(0, first)), port, std::string(text.substr(second + 1))};
  if (address.host.empty() || address.secret.empty()) return std::nullopt;
  return address;
}

}  // namespace corvanel::engine_relay
