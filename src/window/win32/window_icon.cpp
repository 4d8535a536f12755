/*
 * Reorders RGBA pixels into the colour bytes and transparency mask of a Windows icon, then makes
 * the icon from them.
 */
#include "window/win32/window_icon.h"

namespace corvanel::window::win32 {

IconBits icon_bits(const Icon& icon) {
  IconBits bits;
  const std::size_t pixels = static_cast<std::size_t>(icon.width) * icon.height;
  // Too few bytes leave both vectors empty, which create_icon takes as no icon; bytes beyond the
  // image are ignored.
  if (icon.rgba.size() < pixels * 4) return bits;
  bits.bgra.resize(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    bits.bgra[i * 4 + 0] = icon.rgba[i * 4 + 2];
    bits.bgra[i * 4 + 1] = icon.rgba[i * 4 + 1];
    bits.bgra[i * 4 + 2] = icon.rgba[i * 4 + 0];
    bits.bgra[i * 4 + 3] = icon.rgba[i * 4 + 3];
  }
  // Rounds up to whole 16-bit words: 16 pixels take 2 bytes, 17 take 4.
  const std::size_t row_bytes = (icon.width + 15) / 16 * 2;
  bits.and_mask.assign(row_bytes * icon.height, 0);
  for (std::uint32_t y = 0; y < icon.height; ++y) {
    for (std::uint32_t x = 0; x < icon.width; ++x) {
      if (icon.rgba[(static_cast<std::size_t>(y) * icon.width + x) * 4 + 3] == 0) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in the row's second byte.
        bits.and_mask[y * row_bytes + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
      }
    }
  }
  return bits;
}

HICON create_icon(const Icon& icon) {
  const IconBits bits = icon_bits(icon);
  if (bits.bgra.empty()) return nullptr;
  return CreateIcon(GetModuleHandleW(nullptr), static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 32,
                    bits.and_mask.data(), bits.bgra.data());
}

}  // namespace corvanel::window::win32
