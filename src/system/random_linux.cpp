#include "system/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace corvanel::system {

Result<void> fill_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // Requests above 256 bytes may come back short, and a signal may
    // interrupt the call before the pool is read: both just mean "ask again".
    const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_error(std::string("getrandom failed: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace corvanel::system
