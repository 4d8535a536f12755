// Taking the event commands' arguments out of a call. Every error is the
// full rejection text: "invalid args `<key>` for command `<command>`: ...".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/event_address.h"
#include "bridge/invoke.h"
#include "common/json.h"
#include "common/result.h"

namespace corvanel::bridge::event_arguments {

// A name that passes the event-name rule.
Result<std::string> event_name(std::string_view command, std::string_view key, const InvokeRequest& request);
Result<EventAddress> address(std::string_view command, std::string_view key, const InvokeRequest& request);
Result<std::uint32_t> id(std::string_view command, std::string_view key, const InvokeRequest& request);
// Any JSON value, written as JSON; "null" when the key is missing.
Result<std::string> optional_payload(std::string_view command, std::string_view key, const InvokeRequest& request);

}  // namespace corvanel::bridge::event_arguments
