// The operating system's cryptographic random source.
#pragma once

#include <cstdint>
#include <span>

#include "common/result.h"

namespace corvanel::system {

// Fills every byte of out, or fails with a message naming the cause. Never
// returns partly filled output as success.
Result<void> fill_random(std::span<std::uint8_t> out);

}  // namespace corvanel::system
