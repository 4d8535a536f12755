// Where the connection's whole messages go: the engine's pipe in the engine
// layer, a loopback socket to the relay in the Windows test runtime.
#pragma once

#include <string_view>

#include "common/result.h"

namespace corvanel::window::engine {

class MessageWriter {
 public:
  virtual ~MessageWriter() = default;
  // message ends with the NUL terminator. Fails when the engine has gone.
  virtual Result<void> write(std::string_view message) = 0;
  virtual void close() = 0;
};

}  // namespace corvanel::window::engine
