#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvanel::e2e {

std::uint16_t free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);
  return ntohs(address.sin_port);
}

LoopbackServer::LoopbackServer(std::uint16_t port, Reply reply) : port_(port), reply_(std::move(reply)) {
  socket_ = socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  listening_ = bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(socket_, 8) == 0;
  if (listening_) thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  close(socket_);
}

void LoopbackServer::serve() {
  while (!stopping_) {
    // The engine also opens connections that it never uses: neither the
    // wait for one nor the read may outlast the test.
    pollfd waiting{socket_, POLLIN, 0};
    if (poll(&waiting, 1, 100) <= 0) continue;
    const int client = accept(socket_, nullptr, nullptr);
    if (client < 0) return;
    ++connections_;
    const timeval patience{1, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    char request[4096];
    const auto got = read(client, request, sizeof request - 1);
    const std::string head(request, got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::string answer = reply_(head);
    (void)write(client, answer.data(), answer.size());
    close(client);
  }
}

}  // namespace corvanel::e2e
