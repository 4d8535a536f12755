// Listener ids: one counter for the whole process, shared by page-side and
// host-side listeners, so an id names one listener wherever it lives.
#pragma once

#include <cstdint>

namespace corvanel::bridge {

// 0, 1, 2, ... from any thread.
std::uint32_t next_listener_id();

}  // namespace corvanel::bridge
