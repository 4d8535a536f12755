#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "system/random.h"

namespace corvanel::system {

Result<void> fill_random(std::span<std::uint8_t> out) {
  // One call can take at most ULONG bytes; the system's preferred generator
  // needs no algorithm handle.
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - filled, 0x40000000));
    const NTSTATUS status = BCryptGenRandom(nullptr, out.data() + filled, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
      return make_error(std::string("BCryptGenRandom failed: ") + code);
    }
    filled += chunk;
  }
  return {};
}

}  // namespace corvanel::system
