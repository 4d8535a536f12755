// The product's icon at 16 by 16 pixels, drawn from the artwork in icons/
// when the program is built (the definition is a generated source).
#pragma once

#include <cstdint>
#include <span>

namespace corvanel {

inline constexpr std::uint32_t default_window_icon_size = 16;

// RGBA, four bytes a pixel, rows from top to bottom; fully opaque.
std::span<const std::uint8_t, default_window_icon_size * default_window_icon_size * 4>
default_window_icon_pixels();

}  // namespace corvanel
