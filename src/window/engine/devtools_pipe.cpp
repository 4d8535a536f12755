#include "window/engine/devtools_pipe.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <simdjson.h>

#include "window/engine/sigpipe_guard.h"

namespace corvanel::window::engine {
namespace {

constexpr std::size_t initial_capacity = 64 * 1024;
constexpr std::size_t padding = simdjson::SIMDJSON_PADDING;

char* allocate(std::size_t capacity) { return static_cast<char*>(std::malloc(capacity)); }

}  // namespace

DevToolsPipeReader::DevToolsPipeReader(int fd, MessageHandler on_message, EndHandler on_end)
    : thread_([fd, on_message = std::move(on_message), on_end = std::move(on_end)] {
        read_all(fd, on_message);
        on_end();
      }) {}

DevToolsPipeReader::~DevToolsPipeReader() {
  if (thread_.joinable()) thread_.join();
}

void DevToolsPipeReader::read_all(int fd, const MessageHandler& on_message) {
  // The buffer holds the message being read from its first byte. A finished
  // message hands the buffer itself over; only the bytes read past its end
  // (usually none or a few) move into a fresh buffer. Growing uses realloc,
  // which for large blocks remaps pages instead of copying them.
  std::size_t capacity = initial_capacity;
  char* buffer = allocate(capacity);
  std::size_t filled = 0;
  std::size_t scanned = 0;
  for (;;) {
    if (capacity - filled < padding + 4096) {
      capacity *= 2;
      buffer = static_cast<char*>(std::realloc(buffer, capacity));
    }
    ssize_t got = ::read(fd, buffer + filled, capacity - filled - padding);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
    for (;;) {
      auto* end = static_cast<char*>(std::memchr(buffer + scanned, '\0', filled - scanned));
      if (end == nullptr) {
        scanned = filled;
        break;
      }
      std::size_t size = static_cast<std::size_t>(end - buffer);
      std::size_t rest = filled - size - 1;
      std::size_t next_capacity = std::max(initial_capacity, rest + padding + 4096);
      char* next = allocate(next_capacity);
      std::memcpy(next, end + 1, rest);
      std::memset(buffer + size, 0, padding);
      on_message(DevToolsMessage(buffer, size, capacity));
      buffer = next;
      capacity = next_capacity;
      filled = rest;
      scanned = 0;
    }
  }
  std::free(buffer);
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
