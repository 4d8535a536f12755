// Reads the pixels of a PNG as the engine's screenshots write it (8-bit RGB
// or RGBA, not interlaced), so that tests can check colours.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/http.h"

namespace corvanel::e2e {

struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, rows top to bottom

  std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

std::optional<Pixels> decode_png(const http::Bytes& png);

}  // namespace corvanel::e2e
