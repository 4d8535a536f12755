// An image as the image commands hold it: RGBA pixels, four bytes a pixel,
// rows top to bottom, and the PNG decoder that makes one from bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace corvanel::commands {

struct Image {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The largest image a page may make: 4096 x 4096 pixels, or any shape of as
// many, 64 MiB of RGBA.
inline constexpr std::uint64_t max_image_pixels = 16u * 1024u * 1024u;
inline constexpr std::string_view image_too_large_text = "image is larger than 16777216 pixels";

// Checks width, height and pixel count against each other and the limit.
Result<Image> make_image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

// Decodes a PNG to RGBA. Truncated data, bad checksums and sizes the data
// does not hold are errors ("invalid PNG: ..."); the size is checked against
// the limit before any pixel memory is taken.
Result<Image> decode_png(std::span<const std::uint8_t> bytes);

}  // namespace corvanel::commands
