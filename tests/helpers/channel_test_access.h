// What tests set of the channel-data queue, kept out of its own interface.
#pragma once

#include <cstdint>

#include "bridge/channel.h"

namespace corvanel::bridge {

struct ChannelDataQueueTestAccess {
  // The next data id is drawn from here.
  static void set_next_id(ChannelDataQueue& queue, std::uint32_t id) { queue.next_id_.store(id); }
};

}  // namespace corvanel::bridge
