// The engine layer's protocol reader: the input is what the browser writes
// on its pipe (NUL-terminated JSON messages), split by the reader and routed
// by the connection; paused requests go through the request converter.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "fuzz_input.h"
#include "window/engine/devtools_connection.h"
#include "window/engine/devtools_pipe.h"
#include "window/engine/request_router.h"

using namespace corvanel::window::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The whole input must fit the pipe's buffer, since it is written before
  // the reader starts.
  if (size > 60000) return 0;
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  std::size_t written = 0;
  while (written < size) {
    ssize_t n = write(fds[1], data + written, size - written);
    if (n <= 0) std::abort();
    written += static_cast<std::size_t>(n);
  }
  close(fds[1]);

  int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  DevToolsConnection connection(std::make_unique<DevToolsPipeWriter>(sink));
  connection.set_event_handler([](std::string_view, std::string_view method, Element params) {
    if (method != "Fetch.requestPaused") return;
    auto request = params["request"];
    if (!request.error()) (void)RequestRouter::convert(request.value());
  });
  // A reply to a command that was sent, so that the reply path runs too.
  connection.send("", "Target.getTargets", "{}", [](const Reply& reply) { (void)reply.ok(); });

  std::size_t messages = 0;
  DevToolsPipeReader::read_all(fds[0], [&](DevToolsMessage message) {
    ++messages;
    if (message.capacity() < message.size()) std::abort();
    connection.dispatch(message);
  });
  close(fds[0]);
  connection.close();
  return 0;
}
