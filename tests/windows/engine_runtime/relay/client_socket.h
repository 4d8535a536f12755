// The relay's end of one client's connection. The session's thread reads
// it; the engine's reader thread and the session's thread both write whole
// messages, one at a time.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "common/mutex.h"
#include "common/result.h"

namespace corvanel::engine_relay {

class ClientSocket {
 public:
  explicit ClientSocket(int fd) : fd_(fd) {}
  ~ClientSocket();
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;

  // Bytes read into buffer; 0 at the end of the connection or on an error.
  std::size_t receive(std::span<char> buffer);
  // The whole message, or an error when the client has gone.
  Result<void> send(std::string_view message);
  // Ends both directions; a blocked receive returns.
  void shut_down();

 private:
  const int fd_;
  Mutex write_mutex_;
};

}  // namespace corvanel::engine_relay
