// The two directions of the protocol pipe. The reader streams messages of
// any size (a large upload arrives as one message of tens of megabytes) on a
// thread of its own; the writer sends whole messages.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/result.h"
#include "window/engine/devtools_message.h"
#include "window/engine/message_writer.h"

namespace corvanel::window::engine {

class DevToolsPipeReader {
 public:
  using MessageHandler = std::function<void(DevToolsMessage)>;
  using EndHandler = std::function<void()>;

  // Reads fd until end of file; every message goes to on_message, then
  // on_end runs once. Both run on the reader's thread.
  DevToolsPipeReader(int fd, MessageHandler on_message, EndHandler on_end);
  ~DevToolsPipeReader();  // joins: the pipe must reach its end first
  DevToolsPipeReader(const DevToolsPipeReader&) = delete;
  DevToolsPipeReader& operator=(const DevToolsPipeReader&) = delete;

  // The splitting loop itself, for a caller that owns the thread.
  static void read_all(int fd, const MessageHandler& on_message);

 private:
  std::thread thread_;
};

class DevToolsPipeWriter : public MessageWriter {
 public:
  explicit DevToolsPipeWriter(int fd) : fd_(fd) {}
  // message must end with the NUL terminator. Fails when the browser has
  // gone.
  Result<void> write(std::string_view message) override;
  void close() override;

 private:
  std::mutex mutex_;
  int fd_;
};

}  // namespace corvanel::window::engine
