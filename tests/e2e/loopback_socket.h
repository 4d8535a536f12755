// The few socket calls the loopback server makes, on each system's own API
// (loopback_socket_linux.cpp: POSIX sockets; loopback_socket_win.cpp:
// Winsock). A socket is a number; no_socket is none.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanel::e2e::loopback {

using Socket = std::intptr_t;
inline constexpr Socket no_socket = -1;

// A socket that listens on 127.0.0.1 at the port (0: one the system picks);
// no_socket when it cannot.
Socket listen_on(std::uint16_t port);
// The port a socket is bound to; 0 when it cannot be read.
std::uint16_t port_of(Socket socket);
// A connection that came within the time; no_socket when none did.
Socket accept_within(Socket listener, std::chrono::milliseconds patience);
// What arrives within the time, at most `most` bytes, in one read.
std::string receive_within(Socket connection, std::size_t most, std::chrono::milliseconds patience);
void send_all(Socket connection, std::string_view bytes);
void close_socket(Socket socket);

}  // namespace corvanel::e2e::loopback
