// The application's own commands: greet, which any page may call.
#pragma once

#include <string>
#include <string_view>

#include "bridge/invoke.h"

namespace corvanel::commands {

// Names the native side of the bridge in the greeting.
inline constexpr std::string_view GreetingOrigin = "Native";

// "Hello, <name>! You've been greeted from <GreetingOrigin>!"
std::string greet(std::string_view name);

// Takes the call and answers it before returning, or returns false without
// answering when the command is not the application's.
bool handle_app_command(bridge::Invoke& invoke);

class AppCommandHandler {
 public:
  bool operator()(bridge::Invoke& invoke) const { return handle_app_command(invoke); }
};

}  // namespace corvanel::commands
