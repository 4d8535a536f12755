/*
 * Works out a new window's size and position by arithmetic alone, without asking the system. The
 * logical size is scaled first, then shrunk if the window must fit the work area, and the position
 * comes last because centering needs the final outer size.
 */
#include "window/window_placement.h"

#include <algorithm>
#include <cmath>

namespace corvanel::window {
namespace {

// Halves round away from zero: 333 at scale 1.5 is 499.5 and gives 500.
std::int32_t to_physical(double logical, double scale) {
  return static_cast<std::int32_t>(std::lround(logical * scale));
}

}  // namespace

Placement place_window(const PlacementInput& input) {
  const std::int32_t frame_width = input.frame.left + input.frame.right;
  const std::int32_t frame_height = input.frame.top + input.frame.bottom;
  std::int32_t client_width = std::max(0, to_physical(input.width, input.scale));
  std::int32_t client_height = std::max(0, to_physical(input.height, input.scale));

  if (input.prevent_overflow) {
    std::int32_t margin_width = 0, margin_height = 0;
    if (const auto* margin = std::get_if<Margin>(&*input.prevent_overflow)) {
      margin_width = to_physical(margin->width, input.scale);
      margin_height = to_physical(margin->height, input.scale);
    }
    // The bool is read only when the variant holds no Margin, since std::get would throw
    // otherwise. A plain true means a margin of zero.
    const bool keep_inside = std::holds_alternative<Margin>(*input.prevent_overflow) ||
                             std::get<bool>(*input.prevent_overflow);
    if (keep_inside) {
      const std::int32_t max_outer_width = std::max(0, input.work_area.width() - margin_width);
      const std::int32_t max_outer_height = std::max(0, input.work_area.height() - margin_height);
      // The requested size is the upper bound, so this can only shrink. With a work area 1920
      // wide, a margin of 20 and a frame of 16, the client gets at most 1884; a request for 800
      // stays 800.
      client_width = std::clamp(max_outer_width - frame_width, 0, client_width);
      client_height = std::clamp(max_outer_height - frame_height, 0, client_height);
    }
  }

  Placement placement;
  placement.client = {static_cast<std::uint32_t>(client_width), static_cast<std::uint32_t>(client_height)};
  const std::int32_t outer_width = client_width + frame_width;
  const std::int32_t outer_height = client_height + frame_height;
  placement.outer = {static_cast<std::uint32_t>(outer_width), static_cast<std::uint32_t>(outer_height)};

  // Centering wins over x and y, and one coordinate without the other is ignored. An outer width
  // of 816 in a work area 1920 wide leaves 552 on the left.
  if (input.center) {
    // Integer halves of the free space, as the work area is in whole pixels.
    placement.position = PhysicalPosition{(input.work_area.width() - outer_width) / 2 + input.work_area.left,
                                          (input.work_area.height() - outer_height) / 2 + input.work_area.top};
  } else if (input.x && input.y) {
    placement.position = PhysicalPosition{to_physical(*input.x, input.scale), to_physical(*input.y, input.scale)};
  }
  return placement;
}

}  // namespace corvanel::window
