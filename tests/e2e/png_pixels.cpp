/*
 * Decodes a PNG held in memory into one 0xRRGGBB number per pixel. A walk over the chunks takes
 * the size and channel count from IHDR and joins the IDAT data, which zlib then inflates in one
 * go. Each row is rebuilt from its filtered bytes and the row above, so rows must be handled top
 * to bottom. Unsupported formats and failed inflation give an empty result, and alpha is dropped.
 */
#include "png_pixels.h"

#include <zlib.h>

#include <cstdlib>
#include <string_view>

namespace corvanel::e2e {
namespace {

std::uint32_t big_endian(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For a=10, b=20, c=15 the
// estimate is 15, the distances are 5, 5 and 0, and c is returned.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace

std::optional<Pixels> decode_png(const http::Bytes& png) {
  static constexpr std::string_view signature = "\x89PNG\r\n\x1A\n";
  if (png.size() < 8 || std::string_view(reinterpret_cast<const char*>(png.data()), 8) != signature) return {};
  Pixels pixels;
  int channels = 0;
  std::vector<std::uint8_t> compressed;
  // A chunk is 4 bytes of length, 4 of type, the data and 4 of checksum, so 5 bytes of data
  // advance by 17.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = big_endian(&png[at]);
    const std::string_view type(reinterpret_cast<const char*>(&png[at + 4]), 4);
    const std::uint8_t* data = &png[at + 8];
    if (at + 12 + length > png.size()) return {};
    if (type == "IHDR") {
      pixels.width = big_endian(data);
      pixels.height = big_endian(data + 4);
      if (data[8] != 8 || data[12] != 0) return {};  // 8-bit, not interlaced
      // Colour type 6 is RGBA and 2 is RGB; other types are turned down.
      channels = data[9] == 6 ? 4 : data[9] == 2 ? 3 : 0;
      if (channels == 0) return {};
    } else if (type == "IDAT") {
      compressed.insert(compressed.end(), data, data + length);
    }
    at += 12 + length;
  }
  const std::size_t stride = static_cast<std::size_t>(pixels.width) * channels;
  // One filter byte precedes each row: 2 RGB pixels by 3 rows take (6 + 1) * 3 = 21 bytes.
  std::vector<std::uint8_t> raw((stride + 1) * pixels.height);
  uLongf raw_size = raw.size();
  if (channels == 0 || uncompress(raw.data(), &raw_size, compressed.data(), compressed.size()) != Z_OK ||
      raw_size != raw.size()) {
    return {};
  }
  // The first row has none above it, so its filters see zeros.
  std::vector<std::uint8_t> previous(stride, 0), row(stride);
  pixels.rgb.reserve(static_cast<std::size_t>(pixels.width) * pixels.height);
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    for (std::size_t i = 0; i < stride; ++i) {
      const int left = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
      const int up = previous[i];
      const int corner = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        case 3: predicted = (left + up) / 2; break;
        case 4: predicted = paeth(left, up, corner); break;
        default: return {};
      }
      // The sum wraps modulo 256, as the filters require: 200 + 100 gives 44.
      row[i] = static_cast<std::uint8_t>(in[i] + predicted);
    }
    for (std::uint32_t x = 0; x < pixels.width; ++x) {
      const std::uint8_t* p = &row[static_cast<std::size_t>(x) * channels];
      pixels.rgb.push_back((std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]);
    }
    previous.swap(row);
  }
  return pixels;
}

}  // namespace corvanel::e2e
