// Commands and events over the protocol pipe, on the loop thread: each
// command gets an id and a callback for its reply; events go to the handler
// with their session ("" for the browser's own session). Replies and events
// are parsed where the reader left them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <simdjson.h>

#include "common/json_writer.h"
#include "common/result.h"
#include "window/engine/devtools_message.h"
#include "window/engine/message_writer.h"

namespace corvanel::window::engine {

using Element = simdjson::dom::element;

// A reply: its result object, or the protocol's error message. The element
// lives only while the callback runs.
struct Reply {
  Element result;
  std::string error;
  bool ok() const { return error.empty(); }
};

using ReplyCallback = std::function<void(const Reply&)>;
using EventHandler = std::function<void(std::string_view session, std::string_view method, Element params)>;

class DevToolsConnection {
 public:
  explicit DevToolsConnection(std::unique_ptr<MessageWriter> writer) : writer_(std::move(writer)) {}

  void set_event_handler(EventHandler handler) { on_event_ = std::move(handler); }

  // Sends a command; params is a JSON object text ("{}" when none). The
  // callback (if any) runs on the loop thread with the reply; when the
  // engine has gone it runs at once with an error.
  void send(std::string_view session, std::string_view method, std::string_view params, ReplyCallback callback = {});
  // The same, with the params object written by write_params(json::Writer&)
  // straight into the message: a large script or body is written once, not
  // copied into an envelope afterwards. params_size is a guess of its length.
  template <typename WriteParams>
  void send_writing(std::string_view session, std::string_view method, std::size_t params_size,
                    WriteParams&& write_params, ReplyCallback callback = {}) {
    const std::uint64_t id = next_id_++;
    json::Writer message = begin_message(id, session, method, params_size);
    write_params(message);
    finish_message(id, std::move(message), std::move(callback));
  }

  // Parses and routes one message. Malformed ones are logged and dropped.
  void dispatch(const DevToolsMessage& message);

  // Fails every waiting command: the engine has gone.
  void fail_all(std::string_view reason);
  void close();
  std::size_t pending_count() const { return pending_.size(); }

 private:
  // {"id":…,"method":…,"sessionId":…,"params": — the caller writes the
  // params object next.
  static json::Writer begin_message(std::uint64_t id, std::string_view session, std::string_view method,
                                    std::size_t params_size);
  void finish_message(std::uint64_t id, json::Writer message, ReplyCallback callback);
  std::unique_ptr<simdjson::dom::parser> take_parser();
  void give_back(std::unique_ptr<simdjson::dom::parser> parser, std::size_t message_size);

  std::unique_ptr<MessageWriter> writer_;
  EventHandler on_event_;
  std::uint64_t next_id_ = 1;
  std::unordered_map<std::uint64_t, ReplyCallback> pending_;
  // One parser per nesting level: a callback may wait for further replies,
  // which are parsed while its own message is still in use.
  std::vector<std::unique_ptr<simdjson::dom::parser>> parsers_;
  bool closed_ = false;
};

}  // namespace corvanel::window::engine
