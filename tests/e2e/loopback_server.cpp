#include "loopback_server.h"

namespace corvanel::e2e {

std::uint16_t free_port() {
  const loopback::Socket probe = loopback::listen_on(0);
  const std::uint16_t port = loopback::port_of(probe);
  loopback::close_socket(probe);
  return port;
}

LoopbackServer::LoopbackServer(std::uint16_t port, Reply reply) : port_(port), reply_(std::move(reply)) {
  socket_ = loopback::listen_on(port);
  listening_ = socket_ != loopback::no_socket;
  if (listening_) thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  loopback::close_socket(socket_);
}

void LoopbackServer::serve() {
  using namespace std::chrono_literals;
  while (!stopping_) {
    // The engine also opens connections that it never uses: neither the
    // wait for one nor the read may outlast the test.
    const loopback::Socket client = loopback::accept_within(socket_, 100ms);
    if (client == loopback::no_socket) continue;
    ++connections_;
    const std::string head = loopback::receive_within(client, 4095, 1s);
    loopback::send_all(client, reply_(head));
    loopback::close_socket(client);
  }
}

}  // namespace corvanel::e2e
