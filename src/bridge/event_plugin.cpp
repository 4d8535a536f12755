/*
 * Serves the page's event commands by turning each call into a call on the router. Every command
 * method reads its arguments one by one, rejects at the first that fails, and only then touches
 * the router, so a bad call changes nothing there. Each path through a method ends in a single
 * answer: a rejection or a resolved JSON text.
 */
#include "bridge/event_plugin.h"

#include <string>

#include "bridge/event_arguments.h"

namespace corvanel::bridge {
namespace {

// Returns void, so the command methods can reject and leave in one return statement.
void reject(Invoke& invoke, const Error& error) { invoke.responder.reject(json::Value(error.message)); }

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
    // Nothing has been answered at this point; returning false lets the dispatcher reject the
    // command as not found.
    return false;
  }
  return true;
}

void EventPlugin::listen(Invoke& invoke) {
  const auto& request = invoke.request;
  // The order of the reads decides which error the page sees: with both a bad event and a bad
  // handler, only the event is reported.
  auto event = event_arguments::event_name("listen", "event", request);
  if (!event) return reject(invoke, event.error());
  auto target = event_arguments::address("listen", "target", request);
  if (!target) return reject(invoke, target.error());
  auto handler = event_arguments::id("listen", "handler", request);
  if (!handler) return reject(invoke, handler.error());

  auto id = router_.listen(invoke.webview, std::move(event).value(), std::move(target).value(), *handler);
  if (!id) return reject(invoke, id.error());
  // The page gets the listener's id as a JSON number, and unlisten expects such an id under
  // "eventId".
  invoke.responder.resolve_json(std::to_string(*id));
}

void EventPlugin::unlisten(Invoke& invoke) {
  const auto& request = invoke.request;
  auto event = event_arguments::event_name("unlisten", "event", request);
  if (!event) return reject(invoke, event.error());
  auto id = event_arguments::id("unlisten", "eventId", request);
  if (!id) return reject(invoke, id.error());

  // The label comes from the calling web view and not from the arguments, so a page cannot name
  // another web view here.
  if (auto done = router_.unlisten(invoke.webview.webview_label, *event, *id); !done) return reject(invoke, done.error());
  invoke.responder.resolve_json("null");
}

void EventPlugin::emit(Invoke& invoke) {
  const auto& request = invoke.request;
  auto event = event_arguments::event_name("emit", "event", request);
  if (!event) return reject(invoke, event.error());
  auto payload = event_arguments::optional_payload("emit", "payload", request);
  if (!payload) return reject(invoke, payload.error());

  // The payload is already JSON text at this point, "null" if the page gave none, so it goes to
  // the router as it is.
  if (auto sent = router_.emit_json(*event, *payload, EmitFilter::everything()); !sent)
    return reject(invoke, sent.error());
  invoke.responder.resolve_json("null");
}

void EventPlugin::emit_to(Invoke& invoke) {
  const auto& request = invoke.request;
  auto target = event_arguments::address("emit_to", "target", request);
  if (!target) return reject(invoke, target.error());
  auto event = event_arguments::event_name("emit_to", "event", request);
  if (!event) return reject(invoke, event.error());
  auto payload = event_arguments::optional_payload("emit_to", "payload", request);
  if (!payload) return reject(invoke, payload.error());

  // Differs from emit in the filter, which is built from the page's target. The target is moved
  // only here, after all the arguments have passed.
  if (auto sent = router_.emit_json(*event, *payload, EmitFilter::to(std::move(target).value())); !sent)
    return reject(invoke, sent.error());
  invoke.responder.resolve_json("null");
}

}  // namespace corvanel::bridge
