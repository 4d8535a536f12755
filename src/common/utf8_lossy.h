// Bytes read as UTF-8, every ill-formed sequence replaced by U+FFFD: how
// text that arrives as bytes (a command name, a served page) is read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvanel {

// Replaces each maximal ill-formed subpart with one U+FFFD, the way browsers
// decode, so that a path or page reads the same here as in the page.
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace corvanel
