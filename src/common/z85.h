// Z85, the printable base-85 encoding of ZeroMQ RFC 32: every 4 bytes become
// 5 characters from an alphabet that needs no escaping in JSON or scripts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace corvanel::z85 {

// The 85 characters, in digit order.
inline constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Encodes data whose length is a multiple of 4; any other length is an error.
Result<std::string> encode(std::span<const std::uint8_t> data);

// Decodes text whose length is a multiple of 5 and whose characters are all
// in the alphabet.
Result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace corvanel::z85
