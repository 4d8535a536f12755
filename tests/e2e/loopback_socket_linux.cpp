/*
 * Carries the loopback server's connections over POSIX descriptors, cast back from the wider
 * Socket type for each call. A listener from listen_on goes to accept_within, and the client it
 * yields is read once, answered and closed. Failures come back as no_socket, port 0 or an empty
 * string, while send_all just stops.
 */
#include "loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvanel::e2e::loopback {

Socket listen_on(std::uint16_t port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return no_socket;
  const int yes = 1;
  // Lets the port be bound again while connections of an earlier listener are still in TIME_WAIT.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 8) != 0) {
    close(s);
    return no_socket;
  }
  return s;
}

std::uint16_t port_of(Socket s) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

Socket accept_within(Socket listener, std::chrono::milliseconds patience) {
  pollfd waiting{static_cast<int>(listener), POLLIN, 0};
  // Zero means the time ran out, a negative result an error; both end as no_socket.
  if (poll(&waiting, 1, static_cast<int>(patience.count())) <= 0) return no_socket;
  const int client = accept(static_cast<int>(listener), nullptr, nullptr);
  return client < 0 ? no_socket : client;
}

std::string receive_within(Socket connection, std::size_t most, std::chrono::milliseconds patience) {
  // Split into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
  const timeval limit{static_cast<time_t>(patience.count() / 1000),
                      static_cast<suseconds_t>((patience.count() % 1000) * 1000)};
  setsockopt(static_cast<int>(connection), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string bytes(most, '\0');
  const auto got = read(static_cast<int>(connection), bytes.data(), bytes.size());
  // A timeout gives -1 and a closed peer 0, so both leave an empty string.
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

void send_all(Socket connection, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take only part of the bytes; the loop sends the rest.
    const auto sent = write(static_cast<int>(connection), bytes.data(), bytes.size());
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void close_socket(Socket s) {
  if (s != no_socket) close(static_cast<int>(s));
}

}  // namespace corvanel::e2e::loopback
