#include "window/engine/devtools_pipe.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "window/engine/message_splitter.h"
#include "window/engine/sigpipe_guard.h"

namespace corvanel::window::engine {

DevToolsPipeReader::DevToolsPipeReader(int fd, MessageHandler on_message, EndHandler on_end)
    : thread_([fd, on_message = std::move(on_message), on_end = std::move(on_end)] {
        read_all(fd, on_message);
        on_end();
      }) {}

DevToolsPipeReader::~DevToolsPipeReader() {
  if (thread_.joinable()) thread_.join();
}

void DevToolsPipeReader::read_all(int fd, const MessageHandler& on_message) {
  MessageSplitter splitter;
  for (;;) {
    const std::span<char> space = splitter.space();
    ssize_t got = ::read(fd, space.data(), space.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    splitter.filled(static_cast<std::size_t>(got), on_message);
  }
}

Result<void> DevToolsPipeWriter::write(std::string_view message) {
  std::lock_guard lock(mutex_);
  // A write to an engine that has just died must fail, not end the host.
  SigpipeGuard guard;
  const char* data = message.data();
  std::size_t left = message.size();
  while (left > 0) {
    if (fd_ < 0) return make_error("the engine has gone");
    ssize_t written = ::write(fd_, data, left);
    if (written < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      if (error == EPIPE) guard.consume_raised();
      return make_error(std::string("the engine has gone: ") + std::strerror(error));
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return {};
}

void DevToolsPipeWriter::close() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace corvanel::window::engine
