// The host side of the web-message form: a JSON text that a page posts over
// the web view's message channel, answered by scripts run in the page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/channel.h"
#include "bridge/dispatch.h"
#include "bridge/document_tracker.h"
#include "bridge/invoke.h"
#include "bridge/ipc_scheme.h"
#include "bridge/script_runner.h"
#include "common/result.h"

namespace corvanel::bridge {

struct WebMessage {
  InvokeRequest request;  // url not set: it comes from the sending page
  bool custom_protocol_ipc_blocked = false;
};

// "invalid header `name` `value`"
std::string invalid_header_text(std::string_view name, std::string_view value);

// Decodes the message text; the error text goes to the page's console.
Result<WebMessage> parse_web_message(std::string_view text);

// Whether the document that sent a call is still the one its web view
// shows. Answers are run as scripts in whatever document is shown, so an
// answer for a document that went is dropped. Called from any thread.
using DocumentCheck = std::function<bool()>;

// What the web-message responder needs to know of its call.
struct WebMessageCall {
  std::string command;  // the full command name, as the page sent it
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  bool custom_protocol_ipc_blocked = false;
  CallingPage page;             // what is queued waits for it alone
  DocumentCheck still_current;  // empty: always
};

// A responder that answers by running scripts in the page: callback scripts,
// or callback-channel deliveries for structured results the page can fetch.
InvokeResponder make_web_message_responder(WebMessageCall call, ScriptRunner run,
                                           ChannelDataQueue& queue);

// Serves one message from the web view of that label, sent by the document
// at source_url. run runs scripts in that web view; documents, when given,
// tells which document sent it, so that an answer reaches that document
// only, and what it queues is fetched by that document only.
void handle_web_message(const Dispatcher& dispatcher, const WebViewLookup& lookup, const std::string& webview_label,
                        const std::string& source_url, std::string_view message, ScriptRunner run,
                        ChannelDataQueue& queue, const DocumentTracker* documents = nullptr);

}  // namespace corvanel::bridge
