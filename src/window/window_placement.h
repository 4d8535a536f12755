// Where a new window goes and how large it is, in physical pixels, from its
// configuration's logical sizes, the monitor's scale and work area and the
// frame the window system adds around the client area.
#pragma once

#include <cstdint>
#include <optional>

#include "config/window_config.h"
#include "window/platform.h"

namespace corvanel::window {

struct PixelRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// How far the frame reaches beyond the client area on each side; all zero
// for an undecorated window.
struct FrameInsets {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct PlacementInput {
  double width = 800, height = 600;          // client size, logical
  std::optional<double> x, y;                // outer position, logical
  double scale = 1.0;                        // monitor DPI / 96
  FrameInsets frame;
  PixelRect work_area;                       // the monitor's, physical
  bool center = false;
  std::optional<PreventOverflow> prevent_overflow;
};

struct Placement {
  PhysicalSize outer;
  PhysicalSize client;
  // None: the window system's default position.
  std::optional<PhysicalPosition> position;
  friend bool operator==(const Placement&, const Placement&) = default;
};

Placement place_window(const PlacementInput& input);

}  // namespace corvanel::window
