// A plain HTTP server on a loopback port, standing in for whatever process
// of this machine listens there: it answers each request with what the
// test's reply function gives for the request's head, and counts the
// connections it accepted. It serves until destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "loopback_socket.h"

namespace corvanel::e2e {

// A port on this machine where nothing listens: connections are refused.
std::uint16_t free_port();

class LoopbackServer {
 public:
  // reply takes the request's first bytes and returns the whole response.
  using Reply = std::function<std::string(const std::string& head)>;
  LoopbackServer(std::uint16_t port, Reply reply);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool listening() const { return listening_; }
  std::uint16_t port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  void serve();

  std::uint16_t port_;
  Reply reply_;
  loopback::Socket socket_ = loopback::no_socket;
  bool listening_ = false;
  std::atomic<int> connections_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace corvanel::e2e
