#include "commands/app_command_handler.h"

#include "commands/arguments.h"
#include "common/json.h"

namespace corvanel::commands {

std::string greet(std::string_view name) {
  constexpr std::string_view hello = "Hello, ";
  constexpr std::string_view greeted_from = "! You've been greeted from ";
  std::string greeting;
  greeting.reserve(hello.size() + name.size() + greeted_from.size() + GreetingOrigin.size() + 1);
  greeting += hello;
  greeting += name;
  greeting += greeted_from;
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
