#include "bridge/web_message.h"

#include "bridge/callback_script.h"
#include "bridge/json_text.h"
#include "bridge/names.h"
#include "bridge/text_checks.h"
#include "common/json.h"
#include "common/json_reader.h"
#include "common/url_memo.h"

namespace corvanel::bridge {
namespace {

Error missing_field(std::string_view name) { return make_error("missing field `" + std::string(name) + "`"); }
Error duplicate_field(std::string_view name) { return make_error("duplicate field `" + std::string(name) + "`"); }
Error invalid_type(std::string_view name, std::string_view expected) {
  return make_error("invalid type for `" + std::string(name) + "`: expected " + std::string(expected));
}

// Accepts both integer kinds that the number may carry, from 0 to 4294967295. A negative number, a
// larger one or one of another kind gives an empty result, so an id is never cut down to 32 bits.
std::optional<std::uint32_t> as_u32(const json::ValueView& value) {
  if (!value.is_number()) return std::nullopt;
  const json::Number number = value.as_number();
  if (number.kind == json::Number::Kind::signed_integer && number.signed_value >= 0 &&
      number.signed_value <= 0xFFFFFFFFll) {
    return static_cast<std::uint32_t>(number.signed_value);
  }
  if (number.kind == json::Number::Kind::unsigned_integer && number.unsigned_value <= 0xFFFFFFFFull) {
    return static_cast<std::uint32_t>(number.unsigned_value);
  }
  return std::nullopt;
}

Result<void> read_headers(const json::ValueView& headers, InvokeRequest& request) {
  // A null counts as no headers, the same as leaving the member out.
  if (headers.is_null()) return {};
  if (!headers.is_object()) return invalid_type("options.headers", "an object");
  return headers.for_each_member([&](std::string_view name, const json::ValueView& value) -> Result<void> {
    if (!value.is_string()) return invalid_type("options.headers", "string values");
    const std::string_view text = value.as_string();
    // Name and value are checked before they are stored, so the request holds no header with a
    // line break in it. A repeated header name is not refused here, unlike a repeated member of
    // the message itself.
    if (!is_header_name(name) || !is_header_value(text)) return make_error(invalid_header_text(name, text));
    request.headers.append(name, text);
    return {};
  });
}

// The flag is written only when the message holds a boolean for it; absent or null leaves the
// caller's value, so callers start it at false. Other option names are ignored.
Result<void> read_options(const json::ValueView& options, InvokeRequest& request, bool& custom_protocol_ipc_blocked) {
  if (options.is_null()) return {};
  if (!options.is_object()) return invalid_type("options", "an object");
  bool seen_headers = false;
  bool seen_blocked = false;
  return options.for_each_member([&](std::string_view name, const json::ValueView& value) -> Result<void> {
    if (name == "headers") {
      if (seen_headers) return duplicate_field("headers");
      // Marked before the value is read, so a null counts as seen too: "headers": null followed by
      // a second "headers" is a duplicate.
      seen_headers = true;
      return read_headers(value, request);
    }
    if (name == "customProtocolIpcBlocked") {
      if (seen_blocked) return duplicate_field("customProtocolIpcBlocked");
      seen_blocked = true;
      if (value.is_null()) return {};
      if (!value.is_bool()) return invalid_type("customProtocolIpcBlocked", "a boolean");
      custom_protocol_ipc_blocked = value.as_bool();
    }
    return {};
  });
}

// The message's own members, each at most once.
struct MessageFields {
  // These are views, not copies. An empty optional means the member was absent; a JSON null fills
  // its slot like any other value, so "payload": null passes the presence check while a missing
  // payload does not.
  std::optional<json::ValueView> cmd;
  std::optional<json::ValueView> callback;
  std::optional<json::ValueView> error;
  std::optional<json::ValueView> payload;
  std::optional<json::ValueView> options;
  std::optional<json::ValueView> key;

  Result<void> take(std::string_view name, const json::ValueView& value) {
    std::optional<json::ValueView>* slot = nullptr;
    if (name == "cmd") slot = &cmd;
    else if (name == "callback") slot = &callback;
    else if (name == "error") slot = &error;
    else if (name == "payload") slot = &payload;
    else if (name == "options") slot = &options;
    else if (name == "__BRIDGE_INVOKE_KEY__") slot = &key;
    // Unknown names are ignored, even when they repeat.
    if (slot == nullptr) return {};
    if (slot->has_value()) return duplicate_field(name);
    *slot = value;
    return {};
  }
};

// Read in place: only the payload becomes a value tree of its own.
Result<void> read_message(const json::ValueView& root, InvokeRequest& request, bool& custom_protocol_ipc_blocked) {
  if (!root.is_object()) return make_error("invalid message: expected an object");
  MessageFields fields;
  auto taken = root.for_each_member(
      [&](std::string_view name, const json::ValueView& value) { return fields.take(name, value); });
  if (!taken) return taken;

  // The checks run in this fixed order whatever the order in the text, so a message with several
  // faults reports the first one here. Duplicates are reported earlier, while the members are
  // being collected.
  if (!fields.cmd) return missing_field("cmd");
  if (!fields.cmd->is_string()) return invalid_type("cmd", "a string");
  request.command = fields.cmd->as_string();

  if (!fields.callback) return missing_field("callback");
  const auto callback_id = as_u32(*fields.callback);
  if (!callback_id) return invalid_type("callback", "an unsigned 32-bit number");
  request.callback = *callback_id;

  if (!fields.error) return missing_field("error");
  const auto error_id = as_u32(*fields.error);
  if (!error_id) return invalid_type("error", "an unsigned 32-bit number");
  request.error = *error_id;

  if (!fields.payload) return missing_field("payload");

  if (fields.options) {
    if (auto read = read_options(*fields.options, request, custom_protocol_ipc_blocked); !read) return read;
  }

  if (!fields.key) return missing_field("__BRIDGE_INVOKE_KEY__");
  if (!fields.key->is_string()) return invalid_type("__BRIDGE_INVOKE_KEY__", "a string");
  request.invoke_key.assign(fields.key->as_string());

  // Done last, so a message refused by an earlier check never costs a payload tree. The tree is
  // built directly inside the request body instead of being built apart and moved in.
  fields.payload->fill(request.body.emplace<json::Value>());
  return {};
}

// On an error the request may already hold some of the fields, so callers must drop it and not
// dispatch it.
Result<void> read_web_message(std::string_view text, InvokeRequest& request, bool& custom_protocol_ipc_blocked) {
  return json::read(text,
                    [&](const json::ValueView& root) { return read_message(root, request, custom_protocol_ipc_blocked); });
}

void run_callback(const ScriptRunner& run, std::uint32_t id, std::string_view json_text) {
  run(callback_script(id, json_text));
}

// What an answer needs of its call and where it goes, made in place in the
// responder's one allocation.
class WebMessageDelivery {
 public:
  WebMessageDelivery(std::string_view command, std::uint32_t callback, std::uint32_t error,
                     bool custom_protocol_ipc_blocked, CallingPage page, DocumentCheck still_current, ScriptRunner run,
                     ChannelDataQueue& queue)
      : callback_(callback),
        error_(error),
        in_script_only_(command == fetch_channel_data_command || custom_protocol_ipc_blocked),
        page_(std::move(page)),
        still_current_(std::move(still_current)),
        run_(std::move(run)),
        queue_(&queue) {}

  void operator()(InvokeResponse&& response) const {
    // Neither a script nor queued data for a document that went: the next
    // one would run or fetch it.
    if (!is_current()) return;
    // Failures go to the error callback by script on either route and are never queued.
    if (!response.success) {
      run_callback(run_, error_, json::write(response.failure));
      return;
    }
    // Raw bytes are queued as they are for the page to fetch. When the answer must stay in the
    // script they are written as a JSON array, since JSON has no form for bytes.
    if (auto* bytes = std::get_if<http::Bytes>(&response.body)) {
      if (in_script_only_) {
        run_callback(run_, callback_, bytes_json_array(*bytes));
      } else {
        queue_for_fetch(std::move(response.body));
      }
      return;
    }
    const JsonText& json_text = std::get<JsonText>(response.body);
    const std::string& text = json_text.text;
    // Results are written into scripts as they are; only a valid JSON value
    // is sure to be nothing but a value there.
    if (!text.empty() && !json_text.written_by_host && !is_json_text(text)) {
      run_callback(run_, error_, json::quote(invalid_result_text));
      return;
    }
    // Only objects and arrays are worth a fetch, judged by the first character alone: {"a":1} is
    // queued, while 12, true or "abc" goes straight into the callback script. So does an array
    // with a blank before its bracket.
    if (!in_script_only_ && !text.empty() && (text.front() == '{' || text.front() == '[')) {
      queue_for_fetch(std::move(response.body));
      return;
    }
    run_callback(run_, callback_, text);
  }

 private:
  // The emptiness test must come first, because calling an empty std::function throws.
  bool is_current() const { return !still_current_ || still_current_(); }

  // A document may go between the check before an answer and its queueing;
  // the web view's queued data is dropped just after a document goes, so data
  // queued around that moment is taken back here.
  void queue_for_fetch(InvokeResponseBody body) const {
    const DataOwner owner = page_.owner();
    const auto data_id = send_on_callback_channel(*queue_, run_, owner, callback_, std::move(body));
    if (data_id && !is_current()) queue_->take(*data_id, owner);
  }

  std::uint32_t callback_;
  std::uint32_t error_;
  // The answer goes into the callback script itself, never through the
  // queue: for the channel-data fetch, which is how queued data is taken, and
  // for a page that cannot fetch over the custom scheme.
  bool in_script_only_;
  CallingPage page_;
  DocumentCheck still_current_;  // empty: always
  ScriptRunner run_;
  ChannelDataQueue* queue_;
};

}  // namespace

std::string invalid_header_text(std::string_view name, std::string_view value) {
  return "invalid header `" + std::string(name) + "` `" + std::string(value) + "`";
}

Result<WebMessage> parse_web_message(std::string_view text) {
  WebMessage message;
  // The request's URL stays unset; whoever uses the result has to fill it in from the sending
  // page.
  auto read = read_web_message(text, message.request, message.custom_protocol_ipc_blocked);
  if (!read) return std::move(read).error();
  return message;
}

InvokeResponder make_web_message_responder(WebMessageCall call, ScriptRunner run, ChannelDataQueue& queue) {
  return InvokeResponder(std::in_place_type<WebMessageDelivery>, call.command, call.callback, call.error,
                         call.custom_protocol_ipc_blocked, std::move(call.page), std::move(call.still_current),
                         std::move(run), queue);
}

void handle_web_message(const Dispatcher& dispatcher, const WebViewLookup& lookup, const std::string& webview_label,
                        const std::string& source_url, std::string_view message, ScriptRunner run,
                        ChannelDataQueue& queue, const DocumentTracker* documents) {
  std::optional<WebViewRef> webview = lookup ? lookup(webview_label) : std::nullopt;
  if (!webview) return;
  // Read straight into the call that is dispatched: a request is not small.
  Invoke invoke{{}, std::move(*webview), {}};
  bool custom_protocol_ipc_blocked = false;
  if (auto read = read_web_message(message, invoke.request, custom_protocol_ipc_blocked); !read) {
    run("console.error(" + json::quote(read.error().message) + ")");
    return;
  }
  auto url = parse_url_remembered(source_url);
  if (!url) return;
  invoke.request.url = std::move(url).value();
  // Large results wait for this document and origin alone.
  CallingPage page{invoke.webview.webview_label, documents ? documents->current(webview_label) : 0, invoke.request.url};
  DocumentCheck still_current = documents ? documents->current_document_check(webview_label) : DocumentCheck{};
  invoke.responder = InvokeResponder(std::in_place_type<WebMessageDelivery>, invoke.request.command,
                                     invoke.request.callback, invoke.request.error, custom_protocol_ipc_blocked,
                                     std::move(page), std::move(still_current), std::move(run), queue);
  dispatcher.dispatch(std::move(invoke));
}

}  // namespace corvanel::bridge
