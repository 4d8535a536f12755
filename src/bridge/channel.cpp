/*
 * Turns each result or streamed message into a script that calls a numbered callback slot on the
 * page. A small body is written into the script itself. A larger one is parked in the queue under
 * a data id, and the script has the page fetch it and pass the response to the slot. The push
 * comes before the script runs, so the entry is there when the fetch arrives.
 */
#include "bridge/channel.h"

#include "bridge/callback_script.h"
#include "bridge/names.h"
#include "bridge/text_checks.h"
#include "common/json.h"

namespace corvanel::bridge {
namespace {

// Leaves the call open: id 7 gives window['_7'](, and the caller adds the argument and closing
// parenthesis.
std::string slot_call_prefix(std::uint32_t id) { return "window['_" + std::to_string(id) + "']("; }

// Asks the page to fetch data id and hand the result to slot id, alone or in
// a message record with its index.
std::string fetch_script(std::uint32_t slot, std::uint32_t data_id, std::optional<std::uint32_t> index) {
  std::string script = "window.__BRIDGE_INTERNALS__.invoke(";
  script += json::quote(fetch_channel_data_command);
  script += ", null, { headers: { ";
  script += json::quote(channel_id_header);
  script += ": ";
  script += json::quote(std::to_string(data_id));
  script += " } }).then(function (response) { ";
  script += slot_call_prefix(slot);
  if (index) {
    script += "{ message: response, index: " + std::to_string(*index) + " }";
  } else {
    script += "response";
  }
  script += ") }).catch(console.error)";
  return script;
}

// Both limits are exclusive: 8191 bytes of JSON text go direct and 8192 are queued.
bool is_direct(const InvokeResponseBody& body) {
  if (const auto* text = std::get_if<JsonText>(&body)) return text->text.size() < max_direct_json_length;
  return std::get<http::Bytes>(body).size() < max_direct_bytes_length;
}

// The slot's argument for a small body: the JSON text itself, or the bytes
// rebuilt as an ArrayBuffer.
std::string direct_value(const InvokeResponseBody& body) {
  if (const auto* text = std::get_if<JsonText>(&body)) return text->text;
  return "new Uint8Array(" + bytes_json_array(std::get<http::Bytes>(body)) + ").buffer";
}

}  // namespace

std::string origin_of(const Url* url) { return url ? url->origin() : "null"; }

std::uint32_t ChannelDataQueue::push(InvokeResponseBody body, DataOwner owner) {
  // Held across the id search and the insert, so no other push can take the same free id in
  // between.
  MutexLock lock(mutex_);
  std::uint32_t id = next_id_.fetch_add(1);
  while (entries_.contains(id)) id = next_id_.fetch_add(1);
  entries_.emplace(id, Entry{std::move(body), std::move(owner)});
  return id;
}

std::optional<InvokeResponseBody> ChannelDataQueue::take(std::uint32_t id, const DataOwner& asker) {
  MutexLock lock(mutex_);
  auto entry = entries_.find(id);
  // A mismatched owner leaves the entry in place, so the rightful page can still fetch it.
  if (entry == entries_.end() || entry->second.owner != asker) return std::nullopt;
  InvokeResponseBody body = std::move(entry->second.body);
  entries_.erase(entry);
  return body;
}

std::size_t ChannelDataQueue::drop_webview(std::string_view webview_label) {
  MutexLock lock(mutex_);
  return std::erase_if(entries_, [&](const auto& entry) { return entry.second.owner.webview_label == webview_label; });
}

std::size_t ChannelDataQueue::size() const {
  MutexLock lock(mutex_);
  return entries_.size();
}

std::optional<std::uint32_t> send_on_callback_channel(ChannelDataQueue& queue, const ScriptRunner& run,
                                                      const DataOwner& owner, std::uint32_t id,
                                                      InvokeResponseBody body) {
  if (is_direct(body)) {
    run(slot_call_prefix(id) + direct_value(body) + ")");
    return std::nullopt;
  }
  const std::uint32_t data_id = queue.push(std::move(body), owner);
  run(fetch_script(id, data_id, std::nullopt));
  return data_id;
}

void PageChannel::send(InvokeResponseBody body) {
  // Drawn before the size is checked, so direct and fetched messages share one sequence: a queued
  // message 0 may reach the slot after a direct message 1.
  const std::uint32_t index = next_index_.fetch_add(1);
  if (is_direct(body)) {
    run_(slot_call_prefix(id_) + "{ message: " + direct_value(body) + ", index: " + std::to_string(index) + " })");
    return;
  }
  const std::uint32_t data_id = queue_->push(std::move(body), owner_);
  run_(fetch_script(id_, data_id, index));
}

void PageChannel::close() {
  // Reads the counter without advancing it: after indexes 0 to 2 the end record carries 3. A later
  // send would reuse that 3, so close comes last.
  run_(slot_call_prefix(id_) + "{ end: true, index: " + std::to_string(next_index_.load()) + " })");
}

Result<std::uint32_t> parse_channel_argument(std::string_view text) {
  if (!text.starts_with(channel_prefix)) return make_error(std::string(invalid_channel_string_text));
  // "__CHANNEL__:12" leaves "12" to parse.
  const auto id = parse_u32(text.substr(channel_prefix.size()));
  if (!id) return make_error(std::string(invalid_channel_id_text));
  return *id;
}

}  // namespace corvanel::bridge
