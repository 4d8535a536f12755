// The `event` plugin: the commands through which pages listen, unlisten and
// emit ("plugin:event|listen", ...).
#pragma once

#include <string_view>

#include "bridge/events/event_router.h"
#include "bridge/plugin.h"

namespace corvanel::bridge {

class EventPlugin : public Plugin {
 public:
  explicit EventPlugin(EventRouter& router) : router_(router) {}

  std::string_view name() const override { return "event"; }
  bool handle(Invoke& invoke) override;

 private:
  void listen(Invoke& invoke);
  void unlisten(Invoke& invoke);
  void emit(Invoke& invoke);
  void emit_to(Invoke& invoke);

  EventRouter& router_;
};

}  // namespace corvanel::bridge
