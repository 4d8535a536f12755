// The runtime's end of its connection to the relay: a Winsock stream to the
// loopback port the relay named. The link's reader thread receives; the UI
// thread sends whole messages.
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "common/mutex.h"
#include "common/result.h"
#include "relay/relay_protocol.h"

namespace corvanel::engine_runtime {

class EngineSocket {
 public:
  static Result<std::unique_ptr<EngineSocket>> connect(const engine_relay::Address& address);
  ~EngineSocket();
  EngineSocket(const EngineSocket&) = delete;
  EngineSocket& operator=(const EngineSocket&) = delete;

  // Bytes received into buffer; 0 at the end of the connection or on an
  // error.
  std::size_t receive(std::span<char> buffer);
  // The whole message, or why not.
  Result<void> send(std::string_view message);
  // No more sending: the relay reads the end of the stream and ends the
  // engine; replies and the engine's end still arrive.
  void finish_sending();
  // Both directions; a receive blocked on another thread returns.
  void shut_down();

 private:
  explicit EngineSocket(SOCKET socket) : socket_(socket) {}

  const SOCKET socket_;
  Mutex send_mutex_;
};

}  // namespace corvanel::engine_runtime
