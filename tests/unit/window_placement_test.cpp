/*
 * Runs place_window over a table of requests and compares each whole placement: outer size, client
 * size and optional position. Every case starts from one input with the same frame and work area,
 * and a small lambda changes only what the case is about. The case's name is printed when a
 * comparison fails.
 */
#include "window/window_placement.h"

#include <gtest/gtest.h>

namespace corvanel::window {
namespace {

TEST(WindowPlacement, SizesScalesFramesCentresAndKeepsInside) {
  const PixelRect work{0, 0, 1920, 1040};  // a taskbar of 40 pixels below
  // Frame pixels add to the client size after scaling: 800 + 8 + 8 = 816 wide and 600 + 31 + 8 =
  // 639 high, while at scale 1.5 the width is 1200 + 16 = 1216.
  const FrameInsets frame{8, 31, 8, 8};
  struct Case {
    const char* name;
    PlacementInput input;
    Placement expected;
  };
  auto input = [&](auto change) {
    PlacementInput in;
    in.frame = frame;
    in.work_area = work;
    change(in);
    return in;
  };
  const Case cases[] = {
      {"default size, system's position", input([](auto&) {}), {{816, 639}, {800, 600}, std::nullopt}},
      {"undecorated: no frame", input([](auto& in) { in.frame = {}; }), {{800, 600}, {800, 600}, std::nullopt}},
      {"scale 1.5", input([](auto& in) { in.scale = 1.5; }), {{1216, 939}, {1200, 900}, std::nullopt}},
      {"centred in the work area",
       input([](auto& in) { in.center = true; }),
       {{816, 639}, {800, 600}, PhysicalPosition{552, 200}}},
      {"centred on a second monitor, odd space rounds down",
       input([](auto& in) {
         // (1281 - 816) / 2 = 232.5 becomes 232, and the monitor's left edge, 1920, is added.
         in.center = true;
         in.work_area = {1920, 0, 1920 + 1281, 1001};
       }),
       {{816, 639}, {800, 600}, PhysicalPosition{1920 + 232, 181}}},
      {"position in logical pixels", input([](auto& in) {
         in.x = 100;
         in.y = 50;
         in.scale = 2;
       }),
       {{1616, 1239}, {1600, 1200}, PhysicalPosition{200, 100}}},
      {"too large, kept inside", input([](auto& in) {
         // The outer size is cut to the work area, then the frame comes off: 1040 - 39 = 1001.
         in.width = 3000;
         in.height = 2000;
         in.prevent_overflow = PreventOverflow{true};
       }),
       {{1920, 1040}, {1904, 1001}, std::nullopt}},
      {"too large, kept inside less a margin", input([](auto& in) {
         // The margin narrows the limit first: 1920 - 100 = 1820 outside, 1804 inside.
         in.width = 3000;
         in.height = 2000;
         in.prevent_overflow = PreventOverflow{Margin{100, 40}};
       }),
       {{1820, 1000}, {1804, 961}, std::nullopt}},
      {"overflow allowed", input([](auto& in) {
         in.width = 3000;
         in.prevent_overflow = PreventOverflow{false};
       }),
       {{3016, 639}, {3000, 600}, std::nullopt}},
      {"fits already: unchanged", input([](auto& in) { in.prevent_overflow = PreventOverflow{true}; }),
       {{816, 639}, {800, 600}, std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(place_window(c.input), c.expected) << c.name;
}

}  // namespace
}  // namespace corvanel::window
