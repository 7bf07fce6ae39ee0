#pragma once
// Where the real cursor may rest while mirror groups run: every display that no mirror target
// covers. Built once per change of the mirrors or the displays, then shared read-only.
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "display/display_info.h"
#include "input/navigation/rect.h"

namespace zavo::input {

// One running mirror: the physical target it covers and the virtual display it shows there.
struct MirrorRects {
  Rect target;
  Rect source;
  friend bool operator==(const MirrorRects&, const MirrorRects&) = default;
};

struct AllowedMonitors {
  std::vector<Rect> allowed;         // displays overlapping no target, display order; never empty
  std::vector<Rect> targets;         // mirror order
  std::vector<MirrorRects> entries;  // mirror order
  Rect bounds;                       // the least rectangle holding every allowed one
};

inline Rect desktop_rect(const display::DisplayInfo& display) {
  return {display.left, display.top, display.right, display.bottom};
}

// None when the displays are unknown, no mirror runs, a display is empty, a mirror's target or
// source is empty, matches no display exactly or overlaps one taken earlier (targets before
// sources, mirror by mirror), or no display is left.
std::shared_ptr<const AllowedMonitors> build_allowed_monitors(std::span<const MirrorRects> mirrors,
                                                              std::span<const Rect> displays,
                                                              bool displays_known);

// Whether the point lies on a mirror target.
bool in_mirror_target(const AllowedMonitors& monitors, Point point);

// A point on a target goes into the nearest allowed display; any other point stays.
Point clamp_to_allowed_monitors(const AllowedMonitors& monitors, Point point);

// Keeps the cursor on the allowed display its previous point was on, else as above.
Point clamp_from_previous(const AllowedMonitors& monitors, Point point,
                          std::optional<Point> previous);

}  // namespace zavo::input
