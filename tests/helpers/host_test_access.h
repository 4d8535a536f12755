// What tests read of the host's private state, kept out of the host's own
// interface.
#pragma once

#include "host.h"

namespace corvanel {

struct HostTestAccess {
  static const bridge::ChannelDataQueue& channel_data(const Host& host) { return host.channel_data_; }
};

}  // namespace corvanel
