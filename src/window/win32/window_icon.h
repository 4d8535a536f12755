// The window's icon from RGBA pixels: what CreateIcon takes is blue, green,
// red, alpha, plus a one-bit AND mask (set where the image is transparent),
// each row of the mask padded to 16 bits.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "window/platform.h"

namespace corvanel::window::win32 {

struct IconBits {
  std::vector<std::uint8_t> bgra;
  std::vector<std::uint8_t> and_mask;
};

IconBits icon_bits(const Icon& icon);

// Null when the image is empty or the system refuses it.
HICON create_icon(const Icon& icon);

}  // namespace corvanel::window::win32
