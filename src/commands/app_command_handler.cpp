/*
 * Answers the application's greet command, and offers the same greeting as plain text through
 * greet. The command path writes its JSON string directly and hands it to the responder as
 * finished JSON, without building a json::Value first. Both forms use the same three text pieces,
 * but each joins them itself, so a change to their order has to be made twice.
 */
#include "commands/app_command_handler.h"

#include "commands/arguments.h"
#include "common/json.h"

namespace corvanel::commands {
namespace {

constexpr std::string_view hello = "Hello, ";
constexpr std::string_view greeted_from = "! You've been greeted from ";
constexpr std::string_view greeting_end = "!";

// The greeting as a JSON string, written once: of its words only the name
// can need escaping.
std::string greeting_json(std::string_view name) {
  std::string json;
  // The extra 2 is for the quotes. A name that needs escaping takes more room than name.size(),
  // and the string then grows as usual.
  json.reserve(hello.size() + name.size() + greeted_from.size() + GreetingOrigin.size() + greeting_end.size() + 2);
  json += '"';
  json += hello;
  json::escape_to(json, name);
  json += greeted_from;
  json += GreetingOrigin;
  json += greeting_end;
  json += '"';
  return json;
}

}  // namespace

std::string greet(std::string_view name) {
  std::string greeting;
  greeting.reserve(hello.size() + name.size() + greeted_from.size() + GreetingOrigin.size() + greeting_end.size());
  greeting += hello;
  greeting += name;
  greeting += greeted_from;
  greeting += GreetingOrigin;
  greeting += greeting_end;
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
  invoke.responder.resolve_written_json(greeting_json(*name));
  return true;
}

}  // namespace corvanel::commands
