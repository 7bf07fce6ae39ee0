#pragma once
// Moving the cursor across the screens while a screenshot tool has it. Each screen is a desktop
// area and the physical place it is shown (a virtual display's mirror target, else itself). The
// cursor stays inside the current screen's shown rectangle and crosses an edge into the screen
// whose desktop rectangle touches there: neighbours follow the desktop, not the physical layout.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "input/navigation/rect.h"

namespace zavo::input {

struct ScreenPair {
  Rect desktop_rect;
  Rect shown_rect;
  friend bool operator==(const ScreenPair&, const ScreenPair&) = default;
};

struct NavigationLayout {
  std::vector<ScreenPair> pairs;  // none empty, no two desktops or two shown rectangles overlap
  std::uint32_t jump_pending = 0;
  std::int32_t jump_time = 0;  // message time of the navigation's latest jump
  std::size_t index = 0;       // the current screen
  std::uint8_t buttons = 0;    // held mouse buttons keep the cursor on the current screen
};

// The layout for a cursor at (x, y): the first screen whose desktop holds the point, else the
// first whose shown rectangle does. None for an unusable list or a point on no screen.
std::optional<NavigationLayout> find_containing_rect(std::vector<ScreenPair> pairs, Point point,
                                                     std::uint8_t buttons);

// Where navigation puts the cursor first: its place on the current screen as shown, one pixel
// inside an edge wherever the screen is wider (or taller) than 2 pixels.
Point navigation_start_point(const NavigationLayout& layout, Point point);

// Raw motion (dx, dy) that pushes against an edge of the current shown rectangle, where the
// clipped cursor cannot move, carried one pixel through it into `clamp_into_rect`.
Point step_across_edge(NavigationLayout& layout, std::int32_t dx, std::int32_t dy, Point point);

// The cursor's move from `previous` to `point`: kept inside the current shown rectangle, or
// carried into the neighbouring screen across the edge it crosses first (`index` moves).
Point clamp_into_rect(NavigationLayout& layout, Point point, Point previous);

}  // namespace zavo::input
