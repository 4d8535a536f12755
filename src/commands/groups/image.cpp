/*
 * Builds images from raw RGBA bytes or from PNG data. Both ways enforce the same pixel limit and
 * yield a buffer of exactly width x height x 4 bytes, which code using an Image can rely on.
 */
#include "commands/groups/image.h"

#include <png.h>

#include <string>

namespace corvanel::commands {

Result<Image> make_image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return make_error("image width and height must not be zero");
  // Widened to 64 bits before multiplying. In 32 bits 65536 x 65536 would wrap to 0 and slip under
  // the limit.
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > max_image_pixels) return make_error(std::string(image_too_large_text));
  if (rgba.size() != pixels * 4) {
    return make_error("image data has " + std::to_string(rgba.size()) + " bytes, but " + std::to_string(width) + "x" +
                      std::to_string(height) + " RGBA needs " + std::to_string(pixels * 4));
  }
  return Image{std::move(rgba), width, height};
}

Result<Image> decode_png(std::span<const std::uint8_t> bytes) {
  // The simplified reader keeps libpng's error jumps inside libpng and
  // reports every failure through its message.
  png_image image{};
  // libpng checks this field and refuses the read if it is not set beforehand.
  image.version = PNG_IMAGE_VERSION;
  if (bytes.empty()) return make_error("invalid PNG: no data");
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    std::string message = image.message;
    png_image_free(&image);
    return make_error("invalid PNG: " + message);
  }
  // The first read step has parsed only the header, so the size is known here while no pixel
  // memory has been allocated.
  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  if (pixels > max_image_pixels) {
    png_image_free(&image);
    return make_error(std::string(image_too_large_text));
  }
  // Set between the two read steps, this makes libpng convert other colour types and bit depths to
  // four 8-bit channels, which is what the buffer size below assumes.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(pixels * 4);
  // A row stride of 0 means tightly packed rows, so a 2x2 image fills exactly 16 bytes.
  if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
    std::string message = image.message;
    png_image_free(&image);
    return make_error("invalid PNG: " + message);
  }
  return Image{std::move(rgba), image.width, image.height};
}

}  // namespace corvanel::commands
