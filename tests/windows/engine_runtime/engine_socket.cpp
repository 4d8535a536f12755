/*
 * Wraps one blocking TCP connection to the relay. connect() starts Winsock if needed and yields a
 * connected socket; after that one thread may sit in receive() while others send(). Ending has two
 * steps: a shutdown stops the traffic, and the handle is closed only by the destructor.
 */
#include "engine_socket.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <string>

#include "system/error_text.h"

namespace corvanel::engine_runtime {
namespace {

std::string socket_error(std::string_view what) {
  return system::os_error_text(what, static_cast<long long>(WSAGetLastError()));
}

// Winsock is started once for the process and left running: the sockets of
// every link use it until the process ends.
Result<void> start_winsock() {
  // WSAStartup returns its error code directly, so the code is kept here; a failure is remembered
  // and given to each later connect().
  static const int started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) return make_error(system::os_error_text("cannot start Winsock", started));
  return {};
}

}  // namespace

Result<std::unique_ptr<EngineSocket>> EngineSocket::connect(const engine_relay::Address& address) {
  if (auto started = start_winsock(); !started) return started.error();
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(address.port);
  // Takes dotted IPv4 text only; a host name such as "localhost" is refused, not looked up.
  if (inet_pton(AF_INET, address.host.c_str(), &target.sin_addr) != 1) {
    return make_error("the relay's address is not an IPv4 address: " + address.host);
  }
  const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) return make_error(socket_error("cannot make a socket"));
  // Not inherited: a program the test starts must not keep the engine's
  // connection open.
  SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    std::string error =
        socket_error("cannot reach the engine relay at " + address.host + ":" + std::to_string(address.port));
    closesocket(socket);
    return make_error(std::move(error));
  }
  // Commands are small and wait for their replies: no coalescing delay.
  const BOOL no_delay = TRUE;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
  return std::unique_ptr<EngineSocket>(new EngineSocket(socket));
}

EngineSocket::~EngineSocket() { closesocket(socket_); }

std::size_t EngineSocket::receive(std::span<char> buffer) {
  // recv takes an int length, so a 3 GiB buffer is asked for as 1,073,741,824 bytes.
  const int wanted = static_cast<int>(std::min<std::size_t>(buffer.size(), 1 << 30));
  const int got = recv(socket_, buffer.data(), wanted, 0);
  // An orderly close and an error both become 0, which the reader takes as the end of the stream.
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

Result<void> EngineSocket::send(std::string_view message) {
  // Held for the whole message, since it may take several calls and two senders' bytes must not
  // mix.
  MutexLock lock(send_mutex_);
  while (!message.empty()) {
    const int chunk = static_cast<int>(std::min<std::size_t>(message.size(), 1 << 30));
    const int sent = ::send(socket_, message.data(), chunk, 0);
    if (sent == SOCKET_ERROR) return make_error(socket_error("the engine relay's connection failed"));
    // The socket may take only part: if 600 of 1000 bytes go, the loop sends the other 400.
    message.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

// Receiving stays open, so the relay's report of the engine's end can still arrive.
void EngineSocket::finish_sending() { shutdown(socket_, SD_SEND); }

void EngineSocket::shut_down() { shutdown(socket_, SD_BOTH); }

}  // namespace corvanel::engine_runtime
