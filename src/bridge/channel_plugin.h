// The channel-data fetcher: pages collect queued payloads with
// "plugin:__BRIDGE_CHANNEL__|fetch" and a Bridge-Channel-Id header.
#pragma once

#include "bridge/channel.h"
#include "bridge/plugin.h"

namespace corvanel::bridge {

inline constexpr std::string_view missing_channel_id_text = "missing channel id header";
inline constexpr std::string_view data_not_found_text = "data not found";

class ChannelPlugin : public Plugin {
 public:
  explicit ChannelPlugin(ChannelDataQueue& queue) : queue_(&queue) {}

  std::string_view name() const override;
  bool handle(Invoke& invoke) override;

 private:
  ChannelDataQueue* queue_;
};

}  // namespace corvanel::bridge
