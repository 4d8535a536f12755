/*
 * Answers a page's listen, unlisten, emit and emit_to commands by decoding their arguments and
 * calling the event router. handle picks the method by command name. Each method decodes its
 * arguments one by one, and the first that fails rejects the call before the router is touched.
 * Otherwise the router's result becomes the reply, so a handled call is answered once on each
 * path: rejected with an error or resolved with JSON text.
 */
#include "bridge/events/event_plugin.h"

#include <string>

#include "bridge/events/event_name.h"
#include "commands/arguments.h"

namespace corvanel::bridge {
namespace {

using commands::CommandArguments;

// A name that passes the rule, checked while the arguments are decoded so
// that a bad name never reaches a script.
Result<std::string> event_name(const CommandArguments& arguments) {
  // listen and unlisten depend on this check, since the router puts their event name into a script
  // without testing it; emit_json tests the name again.
  return arguments.decode<std::string>("event", [](const json::Value& value) -> Result<std::string> {
    auto text = commands::as_string(value);
    if (!text) return text.error();
    if (!is_valid_event_name(*text)) return make_error(std::string(event_name_argument_message));
    return std::string(*text);
  });
}

Result<EventAddress> target(const CommandArguments& arguments) {
  return arguments.decode<EventAddress>("target", EventAddress::from_json);
}

// Any JSON value, written once; null when it is missing.
Result<std::string> payload(const CommandArguments& arguments) {
  auto value = arguments.optional_value("payload");
  if (!value) return value.error();
  // A missing payload and an explicit null both give the text null, so the router gets valid JSON
  // either way.
  return *value ? json::write(**value) : std::string("null");
}

}  // namespace

bool EventPlugin::handle(Invoke& invoke) {
  const std::string& command = invoke.request.command;
  if (command == "listen") {
    listen(invoke);
  } else if (command == "unlisten") {
    unlisten(invoke);
  } else if (command == "emit") {
    emit(invoke);
  } else if (command == "emit_to") {
    emit_to(invoke);
  } else {
    // An unknown command is left unanswered here. True means the command was taken, even if it
    // ended in a rejection.
    return false;
  }
  return true;
}

void EventPlugin::listen(Invoke& invoke) {
  const CommandArguments arguments("listen", invoke.request);
  auto event = event_name(arguments);
  if (!event) return commands::reject_with(invoke, event.error());
  auto address = target(arguments);
  if (!address) return commands::reject_with(invoke, address.error());
  // The number picks the page's callback slot: handler 12 makes the script read window["_12"].
  auto handler = arguments.u32("handler");
  if (!handler) return commands::reject_with(invoke, handler.error());

  auto id = router_.listen(invoke.webview, std::move(event).value(), std::move(address).value(), *handler);
  if (!id) return commands::reject_with(invoke, id.error());
  // A bare number is valid JSON; unlisten expects it back as eventId.
  invoke.responder.resolve_json(std::to_string(*id));
}

void EventPlugin::unlisten(Invoke& invoke) {
  const CommandArguments arguments("unlisten", invoke.request);
  auto event = event_name(arguments);
  if (!event) return commands::reject_with(invoke, event.error());
  auto id = arguments.u32("eventId");
  if (!id) return commands::reject_with(invoke, id.error());

  // The label comes from the invoke and not from the arguments, so a page's call touches only
  // records under its own web view.
  if (auto done = router_.unlisten(invoke.webview.webview_label, *event, *id); !done)
    return commands::reject_with(invoke, done.error());
  invoke.responder.resolve_json("null");
}

void EventPlugin::emit(Invoke& invoke) {
  const CommandArguments arguments("emit", invoke.request);
  auto event = event_name(arguments);
  if (!event) return commands::reject_with(invoke, event.error());
  auto json = payload(arguments);
  if (!json) return commands::reject_with(invoke, json.error());

  if (auto sent = router_.emit_json(*event, *json, EmitFilter::everything()); !sent)
    return commands::reject_with(invoke, sent.error());
  invoke.responder.resolve_json("null");
}

void EventPlugin::emit_to(Invoke& invoke) {
  const CommandArguments arguments("emit_to", invoke.request);
  // The target is decoded before the name, so a call with both wrong is rejected for its target.
  auto address = target(arguments);
  if (!address) return commands::reject_with(invoke, address.error());
  auto event = event_name(arguments);
  if (!event) return commands::reject_with(invoke, event.error());
  auto json = payload(arguments);
  if (!json) return commands::reject_with(invoke, json.error());

  if (auto sent = router_.emit_json(*event, *json, EmitFilter::to(std::move(address).value())); !sent)
    return commands::reject_with(invoke, sent.error());
  invoke.responder.resolve_json("null");
}

}  // namespace corvanel::bridge
