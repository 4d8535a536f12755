// The channel-data fetcher: pages collect queued payloads with
// "plugin:__BRIDGE_CHANNEL__|fetch" and a Bridge-Channel-Id header.
#pragma once

#include "bridge/channel.h"
#include "bridge/document_tracker.h"
#include "bridge/plugin.h"

namespace corvanel::bridge {

inline constexpr std::string_view missing_channel_id_text = "missing channel id header";
inline constexpr std::string_view data_not_found_text = "data not found";

class ChannelPlugin : public Plugin {
 public:
  // A fetch takes only what was queued for the document and origin that
  // fetches it; documents tells which document each web view shows.
  ChannelPlugin(ChannelDataQueue& queue, const DocumentTracker& documents) : queue_(&queue), documents_(&documents) {}

  std::string_view name() const override;
  bool handle(Invoke& invoke) override;

 private:
  ChannelDataQueue* queue_;
  const DocumentTracker* documents_;
};

}  // namespace corvanel::bridge
