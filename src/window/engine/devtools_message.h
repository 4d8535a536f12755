// One protocol message as it came off the pipe: the bytes in a buffer that
// keeps the padding the JSON parser reads past the end, so it is parsed
// where it was read.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string_view>

namespace corvanel::window::engine {

class DevToolsMessage {
 public:
  DevToolsMessage() = default;
  // Takes a malloc'ed buffer of capacity bytes whose first size bytes are
  // the message; capacity covers the parser's padding.
  DevToolsMessage(char* data, std::size_t size, std::size_t capacity) : data_(data), size_(size), capacity_(capacity) {}
  ~DevToolsMessage() { std::free(data_); }
  DevToolsMessage(DevToolsMessage&& other) noexcept { *this = std::move(other); }
  DevToolsMessage& operator=(DevToolsMessage&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.data_ = nullptr;
      other.size_ = other.capacity_ = 0;
    }
    return *this;
  }
  DevToolsMessage(const DevToolsMessage&) = delete;
  DevToolsMessage& operator=(const DevToolsMessage&) = delete;

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view text() const { return {data_, size_}; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace corvanel::window::engine
