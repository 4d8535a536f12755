// Splits a stream of NUL-terminated protocol messages, of any size, into
// messages that keep the JSON parser's padding after their last byte, with
// no copy of a message once read: whatever reads the stream (a pipe, a
// socket) reads into space() and reports what it got.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "window/engine/devtools_message.h"

namespace corvanel::window::engine {

class MessageSplitter {
 public:
  using MessageHandler = std::function<void(DevToolsMessage)>;

  MessageSplitter();
  ~MessageSplitter();
  MessageSplitter(const MessageSplitter&) = delete;
  MessageSplitter& operator=(const MessageSplitter&) = delete;

  // Where the next read goes; never empty.
  std::span<char> space();
  // size bytes were read into space(): every message they finish goes to
  // on_message, in order.
  void filled(std::size_t size, const MessageHandler& on_message);

 private:
  char* buffer_;
  std::size_t capacity_;
  std::size_t filled_ = 0;
  // Bytes already known to hold no terminator.
  std::size_t scanned_ = 0;
};

}  // namespace corvanel::window::engine
