#include "commands/app_command_handler.h"

#include "commands/arguments.h"
#include "common/json.h"

namespace corvanel::commands {

std::string greet(std::string_view name) {
  std::string greeting = "Hello, ";
  greeting += name;
  greeting += "! You've been greeted from ";
  greeting += GreetingOrigin;
  greeting += "!";
  return greeting;
}

bool handle_app_command(bridge::Invoke& invoke) {
  if (invoke.request.command != "greet") return false;
  const CommandArguments arguments("greet", invoke.request);
  auto name = arguments.string("name");
  if (!name) {
    reject_with(invoke, name.error());
    return true;
  }
  invoke.responder.resolve_written_json(json::quote(greet(*name)));
  return true;
}

}  // namespace corvanel::commands
