#include "window/engine/message_splitter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <simdjson.h>

namespace corvanel::window::engine {
namespace {

constexpr std::size_t initial_capacity = 64 * 1024;
constexpr std::size_t padding = simdjson::SIMDJSON_PADDING;
constexpr std::size_t least_room = 4096;

char* allocate(std::size_t capacity) { return static_cast<char*>(std::malloc(capacity)); }

}  // namespace

MessageSplitter::MessageSplitter() : buffer_(allocate(initial_capacity)), capacity_(initial_capacity) {}

MessageSplitter::~MessageSplitter() { std::free(buffer_); }

std::span<char> MessageSplitter::space() {
  // The buffer holds the message being read from its first byte. Growing
  // uses realloc, which for large blocks remaps pages instead of copying
  // them, so a message of tens of megabytes is not copied over and over.
  if (capacity_ - filled_ < padding + least_room) {
    capacity_ *= 2;
    buffer_ = static_cast<char*>(std::realloc(buffer_, capacity_));
  }
  return {buffer_ + filled_, capacity_ - filled_ - padding};
}

void MessageSplitter::filled(std::size_t size, const MessageHandler& on_message) {
  filled_ += size;
  for (;;) {
    auto* end = static_cast<char*>(std::memchr(buffer_ + scanned_, '\0', filled_ - scanned_));
    if (end == nullptr) {
      scanned_ = filled_;
      return;
    }
    // A finished message hands the buffer itself over; only the bytes read
    // past its end (usually none or a few) move into a fresh buffer.
    const std::size_t message_size = static_cast<std::size_t>(end - buffer_);
    const std::size_t rest = filled_ - message_size - 1;
    const std::size_t next_capacity = std::max(initial_capacity, rest + padding + least_room);
    char* next = allocate(next_capacity);
    std::memcpy(next, end + 1, rest);
    std::memset(buffer_ + message_size, 0, padding);
    DevToolsMessage message(buffer_, message_size, capacity_);
    buffer_ = next;
    capacity_ = next_capacity;
    filled_ = rest;
    scanned_ = 0;
    on_message(std::move(message));
  }
}

}  // namespace corvanel::window::engine
