/*
 * Numbers outgoing commands, writes each as one NUL-terminated JSON message and matches incoming
 * replies to their callbacks by that number. A command passes through begin_message, the parameter
 * writer and finish_message, which files the callback in pending_; dispatch takes it out again
 * when the reply comes, or passes a message without an id to the event handler. Once closed_ is
 * set, new commands fail at once, and fail_all answers those still waiting. pending_ and the
 * parser pool have no lock, so these calls belong on one thread.
 */
#include "window/engine/devtools_connection.h"

#include "common/json_writer.h"
#include "common/log.h"

namespace corvanel::window::engine {
namespace {

constexpr std::string_view log_target = "corvanel::engine";
// A parser keeps the memory of the largest message it has seen; one that has
// parsed something this large is dropped rather than kept around.
constexpr std::size_t parser_keep_limit = 8 * 1024 * 1024;

}  // namespace

void DevToolsConnection::send(std::string_view session, std::string_view method, std::string_view params,
                              ReplyCallback callback) {
  // The params text goes in as it stands, unchecked, so it must already be valid JSON. The lambda
  // may hold references because it runs before send_writing returns.
  send_writing(session, method, params.size(), [&](json::Writer& message) { message.raw_value(params); },
               std::move(callback));
}

json::Writer DevToolsConnection::begin_message(std::uint64_t id, std::string_view session, std::string_view method,
                                               std::size_t params_size) {
  // Room for the envelope, the closing brace and the pipe's terminating NUL.
  json::Writer message(params_size + method.size() + session.size() + 64);
  message.begin_object().key("id").value(id).key("method").value(method);
  // The key is left out for the browser's own session and not sent as an empty string.
  if (!session.empty()) message.key("sessionId").value(session);
  message.key("params");
  return message;
}

void DevToolsConnection::finish_message(std::uint64_t id, json::Writer message, ReplyCallback callback) {
  message.end_object();
  std::string text = std::move(message).take();
  text.push_back('\0');
  auto written = closed_ ? Result<void>(make_error("the engine has gone")) : writer_->write(text);
  // The callback runs here before send returns, so a caller must be ready for its reply handler to
  // be called from within its own send.
  if (!written) {
    if (callback) callback(Reply{Element(), written.error().message});
    return;
  }
  // Filing after the write loses no reply, because replies are dispatched on this same thread. A
  // command without a callback leaves no entry.
  if (callback) pending_.emplace(id, std::move(callback));
}

std::unique_ptr<simdjson::dom::parser> DevToolsConnection::take_parser() {
  if (parsers_.empty()) return std::make_unique<simdjson::dom::parser>();
  auto parser = std::move(parsers_.back());
  parsers_.pop_back();
  return parser;
}

void DevToolsConnection::give_back(std::unique_ptr<simdjson::dom::parser> parser, std::size_t message_size) {
  // At most four idle parsers are kept; a parser that is not kept is freed on return.
  if (message_size <= parser_keep_limit && parsers_.size() < 4) parsers_.push_back(std::move(parser));
}

void DevToolsConnection::dispatch(const DevToolsMessage& message) {
  auto parser = take_parser();
  // The reader leaves the padding in place, so the message is parsed where
  // it lies.
  simdjson::dom::element root;
  auto error = parser->parse(message.data(), message.size(), false).get(root);
  if (error || !root.is_object()) {
    log::record(log::Level::warn, log_target, "malformed message from the engine dropped");
    give_back(std::move(parser), message.size());
    return;
  }
  simdjson::dom::object object = root.get_object().value_unsafe();

  std::uint64_t id = 0;
  // An id marks a reply. One that is not in pending_, such as the reply to a command sent without
  // a callback, is dropped silently.
  if (object["id"].get(id) == simdjson::SUCCESS) {
    auto found = pending_.find(id);
    if (found != pending_.end()) {
      auto callback = std::move(found->second);
      // Erased before the call: the callback may send commands, and the insertions could rehash
      // the map and invalidate found.
      pending_.erase(found);
      Reply reply;
      simdjson::dom::element error_element;
      if (object["error"].get(error_element) == simdjson::SUCCESS) {
        std::string_view text;
        // Reply::ok tests for an empty error text, so an error with a missing or empty message
        // needs this substitute, or it would pass as success.
        if (error_element["message"].get(text) != simdjson::SUCCESS || text.empty()) text = "protocol error";
        reply.error = std::string(text);
      } else if (object["result"].get(reply.result) != simdjson::SUCCESS) {
        reply.error = "reply without a result";
      }
      callback(reply);
    }
  } else {
    std::string_view method;
    if (object["method"].get(method) == simdjson::SUCCESS && on_event_) {
      std::string_view session;
      if (object["sessionId"].get(session) != simdjson::SUCCESS) session = {};
      simdjson::dom::element params;
      if (object["params"].get(params) != simdjson::SUCCESS || !params.is_object()) {
        log::record(log::Level::warn, log_target, "event without parameters dropped");
      } else {
        on_event_(session, method, params);
      }
    }
  }
  // Returned only now, since the elements given to the callback or handler point into this
  // parser's memory and a nested dispatch could otherwise reuse it.
  give_back(std::move(parser), message.size());
}

void DevToolsConnection::fail_all(std::string_view reason) {
  // Set first, so that a command sent from one of the callbacks below fails at once and is not
  // left waiting.
  closed_ = true;
  // The callbacks run over a local map, which nothing they do to pending_ can disturb.
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, callback] : pending) callback(Reply{Element(), std::string(reason)});
}

void DevToolsConnection::close() {
  // Waiting commands stay in pending_ here; it takes fail_all to answer them.
  closed_ = true;
  writer_->close();
}

}  // namespace corvanel::window::engine
