/*
 * Draws listener ids from an atomic counter.
 */
#include "bridge/events/listener_id.h"

#include <atomic>

namespace corvanel::bridge {
namespace {

std::atomic<std::uint32_t> listener_counter{0};

}  // namespace

// Relaxed order is enough, since only the number matters and no other data is published with it.
std::uint32_t next_listener_id() { return listener_counter.fetch_add(1, std::memory_order_relaxed); }

}  // namespace corvanel::bridge
