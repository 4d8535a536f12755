/*
 * Makes the loopback socket calls through Winsock, converting between Socket and the unsigned
 * SOCKET handle. listen_on starts the library, and the other calls rely on that, since their
 * sockets descend from it. Failed calls end as no_socket, port 0 or an empty string.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "loopback_socket.h"

namespace corvanel::e2e::loopback {
namespace {

// Winsock is started once, for the whole test program, and left running.
bool winsock_started() {
  // The initialiser runs on the first call, once even with several threads; a failed start is
  // remembered, not tried again.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// no_socket, -1, becomes INVALID_SOCKET here, as both have all bits set.
SOCKET native(Socket s) { return static_cast<SOCKET>(s); }

}  // namespace

Socket listen_on(std::uint16_t port) {
  if (!winsock_started()) return no_socket;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return no_socket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // SO_REUSEADDR is left unset: on Windows it can let a bind succeed on a port another socket
  // holds.
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 8) != 0) {
    closesocket(s);
    return no_socket;
  }
  return static_cast<Socket>(s);
}

std::uint16_t port_of(Socket s) {
  sockaddr_in address{};
  int size = sizeof address;
  if (getsockname(native(s), reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

Socket accept_within(Socket listener, std::chrono::milliseconds patience) {
  WSAPOLLFD waiting{native(listener), POLLRDNORM, 0};
  if (WSAPoll(&waiting, 1, static_cast<INT>(patience.count())) <= 0) return no_socket;
  const SOCKET client = accept(native(listener), nullptr, nullptr);
  return client == INVALID_SOCKET ? no_socket : static_cast<Socket>(client);
}

std::string receive_within(Socket connection, std::size_t most, std::chrono::milliseconds patience) {
  // Winsock takes this limit as a DWORD of milliseconds, not a timeval, so 1 s is passed as 1000.
  const DWORD limit = static_cast<DWORD>(patience.count());
  setsockopt(native(connection), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
  std::string bytes(most, '\0');
  const int got = recv(native(connection), bytes.data(), static_cast<int>(bytes.size()), 0);
  // A timeout gives SOCKET_ERROR, -1, and must not reach resize as a huge unsigned size.
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

void send_all(Socket connection, std::string_view bytes) {
  while (!bytes.empty()) {
    const int sent = send(native(connection), bytes.data(), static_cast<int>(bytes.size()), 0);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Accepts no_socket, which the server's destructor passes when listening failed.
void close_socket(Socket s) {
  if (s != no_socket) closesocket(native(s));
}

}  // namespace corvanel::e2e::loopback
