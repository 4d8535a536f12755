// The Windows random source is two system calls tried in turn: the
// cryptography API's generator, and the older RtlGenRandom
// (advapi32's SystemFunction036) when the first fails. Only Windows code
// includes this.
#pragma once

#include <cstdint>
#include <span>

#include "common/result.h"

namespace corvanel::system {

// Fills out completely or fails; each source answers for a whole chunk.
using RandomSource = Result<void> (*)(std::span<std::uint8_t> chunk);

Result<void> bcrypt_random(std::span<std::uint8_t> chunk);
Result<void> rtl_gen_random(std::span<std::uint8_t> chunk);

// out from primary; when primary fails, all of it again from fallback. The
// error names both failures.
Result<void> fill_random_from(std::span<std::uint8_t> out, RandomSource primary, RandomSource fallback);

}  // namespace corvanel::system
