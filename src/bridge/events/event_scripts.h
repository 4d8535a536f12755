// The scripts the host runs in a page to add, remove and deliver listeners.
// Event names go between single quotes as they are, which the name rule
// makes safe; everything else (addresses, payloads) goes in as JSON.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bridge/events/event_address.h"
#include "bridge/names.h"

namespace corvanel::bridge {

// Adds listener `id` of `event` with its address, calling the callback slot
// of `handler`.
std::string listen_script(std::string_view event, std::uint32_t id, const EventAddress& target,
                          std::uint32_t handler);

std::string unlisten_script(std::string_view event, std::uint32_t id);

// Calls the dispatch function with the event and the ids of the listeners
// it reaches in that document.
std::string emit_script(std::string_view event, std::string_view payload_json, std::span<const std::uint32_t> ids);
void emit_script_to(std::string& out, std::string_view event, std::string_view payload_json,
                    std::span<const std::uint32_t> ids);

}  // namespace corvanel::bridge
