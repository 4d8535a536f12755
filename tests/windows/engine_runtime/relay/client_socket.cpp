/*
 * Wraps a connected socket so that reads turn every failure into an end of connection, while
 * writes report theirs with a reason.
 */
#include "client_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace corvanel::engine_relay {

ClientSocket::~ClientSocket() { ::close(fd_); }

std::size_t ClientSocket::receive(std::span<char> buffer) {
  for (;;) {
    const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    return got < 0 ? 0 : static_cast<std::size_t>(got);
  }
}

Result<void> ClientSocket::send(std::string_view message) {
  // Held for the whole loop, since one message may take several partial sends and another thread's
  // bytes must not land between them.
  MutexLock lock(write_mutex_);
  while (!message.empty()) {
    // A client that has gone fails the write instead of raising SIGPIPE.
    const ssize_t sent = ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return make_error(std::string("the client has gone: ") + std::strerror(errno));
    }
    message.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

void ClientSocket::shut_down() { ::shutdown(fd_, SHUT_RDWR); }

}  // namespace corvanel::engine_relay
