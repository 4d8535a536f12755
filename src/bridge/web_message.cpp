#include "bridge/web_message.h"

#include "bridge/callback_script.h"
#include "bridge/json_text.h"
#include "bridge/names.h"
#include "bridge/text_checks.h"
#include "common/json.h"
#include "common/url_memo.h"

namespace corvanel::bridge {
namespace {

Error missing_field(std::string_view name) { return make_error("missing field `" + std::string(name) + "`"); }
Error duplicate_field(std::string_view name) { return make_error("duplicate field `" + std::string(name) + "`"); }
Error invalid_type(std::string_view name, std::string_view expected) {
  return make_error("invalid type for `" + std::string(name) + "`: expected " + std::string(expected));
}

std::optional<std::uint32_t> as_u32(const json::Value& value) {
  if (!value.is_number()) return std::nullopt;
  const json::Number& number = value.as_number();
  if (number.kind == json::Number::Kind::signed_integer && number.signed_value >= 0 &&
      number.signed_value <= 0xFFFFFFFFll) {
    return static_cast<std::uint32_t>(number.signed_value);
  }
  if (number.kind == json::Number::Kind::unsigned_integer && number.unsigned_value <= 0xFFFFFFFFull) {
    return static_cast<std::uint32_t>(number.unsigned_value);
  }
  return std::nullopt;
}

Result<void> read_options(json::Value& options, WebMessage& message) {
  if (options.is_null()) return {};
  if (!options.is_object()) return invalid_type("options", "an object");
  bool seen_headers = false;
  bool seen_blocked = false;
  for (auto& [name, value] : options.as_object()) {
    if (name == "headers") {
      if (seen_headers) return duplicate_field("headers");
      seen_headers = true;
      if (value.is_null()) continue;
      if (!value.is_object()) return invalid_type("options.headers", "an object");
      for (auto& [header, header_value] : value.as_object()) {
        if (!header_value.is_string()) return invalid_type("options.headers", "string values");
        const std::string& text = header_value.as_string();
        if (!is_header_name(header) || !is_header_value(text)) return make_error(invalid_header_text(header, text));
        message.request.headers.append(header, text);
      }
    } else if (name == "customProtocolIpcBlocked") {
      if (seen_blocked) return duplicate_field("customProtocolIpcBlocked");
      seen_blocked = true;
      if (value.is_null()) continue;
      if (!value.is_bool()) return invalid_type("customProtocolIpcBlocked", "a boolean");
      message.custom_protocol_ipc_blocked = value.as_bool();
    }
  }
  return {};
}

void run_callback(const ScriptRunner& run, std::uint32_t id, std::string_view json_text) {
  run(callback_script(id, json_text));
}

// A document may go between the check before an answer and its queueing;
// the web view's queued data is dropped just after a document goes, so data
// queued around that moment is taken back here.
void queue_for_fetch(const WebMessageCall& call, ChannelDataQueue& queue, const ScriptRunner& run,
                     InvokeResponseBody body) {
  const auto data_id = send_on_callback_channel(queue, run, call.webview_label, call.callback, std::move(body));
  if (data_id && call.still_current && !call.still_current()) queue.take(*data_id, call.webview_label);
}

}  // namespace

std::string invalid_header_text(std::string_view name, std::string_view value) {
  return "invalid header `" + std::string(name) + "` `" + std::string(value) + "`";
}

Result<WebMessage> parse_web_message(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::move(parsed).error();
  json::Value root = std::move(parsed).value();
  if (!root.is_object()) return make_error("invalid message: expected an object");

  WebMessage message;
  const json::Value* cmd = nullptr;
  const json::Value* callback = nullptr;
  const json::Value* error = nullptr;
  json::Value* payload = nullptr;
  json::Value* options = nullptr;
  const json::Value* key = nullptr;
  for (auto& member : root.as_object()) {
    // References rather than a structured binding: clang 14 cannot capture
    // one in the lambda below.
    const auto& name = member.first;
    auto& value = member.second;
    auto take = [&](auto*& slot) -> Result<void> {
      if (slot != nullptr) return duplicate_field(name);
      slot = &value;
      return {};
    };
    Result<void> taken;
    if (name == "cmd") taken = take(cmd);
    else if (name == "callback") taken = take(callback);
    else if (name == "error") taken = take(error);
    else if (name == "payload") taken = take(payload);
    else if (name == "options") taken = take(options);
    else if (name == "__BRIDGE_INVOKE_KEY__") taken = take(key);
    if (!taken) return std::move(taken).error();
  }

  if (cmd == nullptr) return missing_field("cmd");
  if (!cmd->is_string()) return invalid_type("cmd", "a string");
  message.request.command = cmd->as_string();

  if (callback == nullptr) return missing_field("callback");
  const auto callback_id = as_u32(*callback);
  if (!callback_id) return invalid_type("callback", "an unsigned 32-bit number");
  message.request.callback = *callback_id;

  if (error == nullptr) return missing_field("error");
  const auto error_id = as_u32(*error);
  if (!error_id) return invalid_type("error", "an unsigned 32-bit number");
  message.request.error = *error_id;

  if (payload == nullptr) return missing_field("payload");

  if (options != nullptr) {
    if (auto read = read_options(*options, message); !read) return std::move(read).error();
  }

  if (key == nullptr) return missing_field("__BRIDGE_INVOKE_KEY__");
  if (!key->is_string()) return invalid_type("__BRIDGE_INVOKE_KEY__", "a string");
  message.request.invoke_key = key->as_string();

  message.request.body = std::move(*payload);
  return message;
}

InvokeResponder make_web_message_responder(WebMessageCall call, ScriptRunner run, ChannelDataQueue& queue) {
  return InvokeResponder([call = std::move(call), run = std::move(run), queue = &queue](InvokeResponse response) {
    // Neither a script nor queued data for a document that went: the next
    // one would run or fetch it.
    if (call.still_current && !call.still_current()) return;
    if (!response.success) {
      run_callback(run, call.error, json::write(response.failure));
      return;
    }
    if (auto* bytes = std::get_if<http::Bytes>(&response.body)) {
      if (call.command == fetch_channel_data_command || call.custom_protocol_ipc_blocked) {
        run_callback(run, call.callback, bytes_json_array(*bytes));
      } else {
        queue_for_fetch(call, *queue, run, std::move(response.body));
      }
      return;
    }
    const JsonText& json_text = std::get<JsonText>(response.body);
    const std::string& text = json_text.text;
    // Results are written into scripts as they are; only a valid JSON value
    // is sure to be nothing but a value there.
    if (!text.empty() && !json_text.written_by_host && !is_json_text(text)) {
      run_callback(run, call.error, json::quote(invalid_result_text));
      return;
    }
    if (call.command != fetch_channel_data_command && !call.custom_protocol_ipc_blocked && !text.empty() &&
        (text.front() == '{' || text.front() == '[')) {
      queue_for_fetch(call, *queue, run, std::move(response.body));
      return;
    }
    run_callback(run, call.callback, text);
  });
}

void handle_web_message(const Dispatcher& dispatcher, const WebViewLookup& lookup, const std::string& webview_label,
                        const std::string& source_url, std::string_view message, const ScriptRunner& run,
                        ChannelDataQueue& queue, DocumentCheck still_current) {
  const std::optional<WebViewRef> webview = lookup ? lookup(webview_label) : std::nullopt;
  if (!webview) return;
  auto parsed = parse_web_message(message);
  if (!parsed) {
    run("console.error(" + json::quote(parsed.error().message) + ")");
    return;
  }
  auto url = parse_url_remembered(source_url);
  if (!url) return;
  WebMessage decoded = std::move(parsed).value();
  decoded.request.url = std::move(url).value();
  WebMessageCall call{decoded.request.command, decoded.request.callback, decoded.request.error,
                      decoded.custom_protocol_ipc_blocked, webview->webview_label, std::move(still_current)};
  dispatcher.dispatch(Invoke{std::move(decoded.request), *webview,
                             make_web_message_responder(std::move(call), run, queue)});
}

}  // namespace corvanel::bridge
