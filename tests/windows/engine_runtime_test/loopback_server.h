// A loopback HTTP server for the runtime's tests: it serves the pages a test
// gives it, answers every other path with a text of its own, and records
// every request that reached it (method, path, head, body), so that a test
// can tell which requests went to the network. Each connection is answered
// on a thread of its own and closed after one response.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace corvanel::engine_runtime_test {

struct SeenRequest {
  std::string method;
  std::string path;
  std::string body;
  std::string head;  // the request line and headers
};

class LoopbackServer {
 public:
  LoopbackServer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    listen(listener_, 16);
    acceptor_ = std::thread([this] { accept_all(); });
  }
  ~LoopbackServer() {
    closesocket(listener_);
    acceptor_.join();
    for (auto& connection : connections_) connection.join();
    WSACleanup();
  }

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void serve(const std::string& path, std::string content_type, std::string body) {
    std::lock_guard lock(mutex_);
    routes_[path] = {std::move(content_type), std::move(body)};
  }
  std::vector<SeenRequest> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  bool saw(const std::string& path) const {
    for (const auto& request : seen()) {
      if (request.path == path) return true;
    }
    return false;
  }
  // The body of the last POST to /report: what the page read.
  std::string report() const {
    std::string last;
    for (const auto& request : seen()) {
      if (request.path == "/report") last = request.body;
    }
    return last;
  }

 private:
  void accept_all() {
    for (;;) {
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, client] { answer(client); });
    }
  }

  void answer(SOCKET client) {
    std::string text;
    char buffer[16384];
    std::size_t header_end = std::string::npos;
    while (header_end == std::string::npos) {
      const int got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) return (void)closesocket(client);
      text.append(buffer, got);
      header_end = text.find("\r\n\r\n");
    }
    std::size_t length = 0;
    const auto length_at = text.find("Content-Length: ");
    if (length_at != std::string::npos && length_at < header_end) length = std::stoul(text.substr(length_at + 16));
    while (text.size() < header_end + 4 + length) {
      const int got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      text.append(buffer, got);
    }
    const auto method_end = text.find(' ');
    const auto path_end = text.find(' ', method_end + 1);
    SeenRequest seen{text.substr(0, method_end), text.substr(method_end + 1, path_end - method_end - 1),
                     text.substr(header_end + 4), text.substr(0, header_end + 2)};
    std::string content_type = "text/plain";
    std::string body = "from the network";
    {
      std::lock_guard lock(mutex_);
      if (auto route = routes_.find(seen.path); route != routes_.end()) {
        content_type = route->second.first;
        body = route->second.second;
      }
      seen_.push_back(std::move(seen));
    }
    const std::string response =
        "HTTP/1.1 200 OK\r\nContent-Type: " + content_type +
        "\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    send(client, response.data(), static_cast<int>(response.size()), 0);
    shutdown(client, SD_SEND);
    while (recv(client, buffer, sizeof buffer, 0) > 0) {
    }
    closesocket(client);
  }

  SOCKET listener_;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::map<std::string, std::pair<std::string, std::string>> routes_;
  std::vector<SeenRequest> seen_;
};

}  // namespace corvanel::engine_runtime_test
