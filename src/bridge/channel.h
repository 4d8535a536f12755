// Deliveries of results and streamed messages to page-side callback slots,
// with the queue that holds what is too large to write into a script until
// the page fetches it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/invoke.h"
#include "bridge/script_runner.h"
#include "common/mutex.h"
#include "common/result.h"

namespace corvanel::bridge {

// Direct delivery only below these sizes; anything larger is queued.
inline constexpr std::size_t max_direct_json_length = 8192;
inline constexpr std::size_t max_direct_bytes_length = 1024;

inline constexpr std::string_view channel_prefix = "__CHANNEL__:";
inline constexpr std::string_view invalid_channel_string_text = "invalid channel string";
inline constexpr std::string_view invalid_channel_id_text = "invalid channel ID";

// Whom queued data is for: a web view, the document it showed when the
// data was queued (as the document tracker counts them), and the origin of
// the page that asked, serialized.
struct DataOwner {
  std::string webview_label;
  std::uint64_t document = 0;
  std::string origin;

  friend bool operator==(const DataOwner&, const DataOwner&) = default;
};

// The serialized origin of a calling page's URL; "null" when there is none.
std::string origin_of(const Url* url);

// The page a call came from, kept with its answer: the origin is written out
// only when a result is queued, which few are.
struct CallingPage {
  std::string webview_label;
  std::uint64_t document = 0;
  std::shared_ptr<const Url> url;

  DataOwner owner() const { return {webview_label, document, origin_of(url.get())}; }
};

// Bodies waiting for the page's channel-data fetch, each fetched once, and
// only by the document and origin it was sent to: data ids are a counter,
// so another web view, or another frame of the same one, could otherwise
// guess them.
class ChannelDataQueue {
 public:
  // Stores the body under the next data id. When the counter has wrapped, ids
  // still waiting in the queue are skipped rather than overwritten.
  std::uint32_t push(InvokeResponseBody body, DataOwner owner);
  // Removes and returns the body of that id when the asker owns it; for any
  // other asker the id is as unknown as one never used.
  std::optional<InvokeResponseBody> take(std::uint32_t id, const DataOwner& asker);
  // Forgets what waits for a web view whose document went: no later
  // document may fetch it, and nothing else would.
  std::size_t drop_webview(std::string_view webview_label);
  std::size_t size() const;

 private:
  // Tests of the wrap set where the next id is drawn from.
  friend struct ChannelDataQueueTestAccess;

  mutable Mutex mutex_;
  struct Entry {
    InvokeResponseBody body;
    DataOwner owner;
  };
  std::unordered_map<std::uint32_t, Entry> entries_ GUARDED_BY(mutex_);
  std::atomic<std::uint32_t> next_id_{0};
};

// Hands a result to the callback slot of id: directly when small, else through
// the queue and a fetch that the page makes. json text must be valid JSON.
// Returns the data id when the body was queued.
std::optional<std::uint32_t> send_on_callback_channel(ChannelDataQueue& queue, const ScriptRunner& run,
                                                      const DataOwner& owner, std::uint32_t id,
                                                      InvokeResponseBody body);

// A page-side receiver that a page passed to a command as "__CHANNEL__:<id>".
// Messages carry indexes so that the page can order them; closing sends the
// end record with the number of messages sent. Sends may come from any thread.
class PageChannel {
 public:
  // run runs scripts in the owner's document, which holds the receiver.
  PageChannel(std::uint32_t id, DataOwner owner, ScriptRunner run, ChannelDataQueue& queue)
      : id_(id), owner_(std::move(owner)), run_(std::move(run)), queue_(&queue) {}

  std::uint32_t id() const { return id_; }
  void send(InvokeResponseBody body);
  void close();

 private:
  std::uint32_t id_;
  DataOwner owner_;
  ScriptRunner run_;
  ChannelDataQueue* queue_;
  std::atomic<std::uint32_t> next_index_{0};
};

// The slot id of a channel argument's text, or "invalid channel string" /
// "invalid channel ID".
Result<std::uint32_t> parse_channel_argument(std::string_view text);

}  // namespace corvanel::bridge
