#pragma once
// Where the real cursor may rest while mirror groups run: every display that no mirror target
// covers. Built once per change of the mirrors or the displays, then shared read-only.
#include <cstddef>
#include <cstdint>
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
  Rect desktop;                      // the least rectangle holding every display
  // The allowed displays that show on a screen of their own: no mirror's virtual display.
  std::vector<Rect> physical;
  std::vector<Rect> displays;                  // every display, display order
  std::vector<platform::InputWindow> windows;  // each mirror's window, mirror order (0: unknown)
};

// None when the displays are unknown, no mirror runs, a display is empty, a mirror's target or
// source is empty, matches no display exactly or overlaps one taken earlier (targets before
// sources, mirror by mirror), or no display is left.
// `windows` names each mirror's window, in mirror order, where it is known.
std::shared_ptr<const AllowedMonitors> build_allowed_monitors(
    std::span<const MirrorRects> mirrors, std::span<const Rect> displays, bool displays_known,
    std::span<const platform::InputWindow> windows = {});

// Whether the point lies on a mirror target.
bool in_mirror_target(const AllowedMonitors& monitors, Point point);

// A point on a target goes into the nearest physical display (the nearest allowed one when every
// allowed display is a mirror's virtual display); any other point stays.
Point clamp_to_allowed_monitors(const AllowedMonitors& monitors, Point point);

// Keeps the cursor on the allowed display its previous point was on, else as above.
Point clamp_from_previous(const AllowedMonitors& monitors, Point point,
                          std::optional<Point> previous);

// Where a move to `point` takes the cursor: into `clip` when there is one and into the desktop's
// bounding rectangle. None when that lies between the displays: Windows then holds the cursor
// at the edge of the monitor it moves from, and outside a capture that is never a target, so
// such a move reaches no mirror.
std::optional<Point> reached_point(const AllowedMonitors& monitors, Point point,
                                   std::optional<Rect> clip);

// The mirror whose target holds the point, by its position in mirror order.
std::optional<std::size_t> mirror_at(const AllowedMonitors& monitors, Point point);

// What lies beyond a target's edge where a push from inside it leaves. `beyond` is the pushed
// point, past exactly the edges it crosses. A physical display or another target that holds it
// and touches the target (at an edge or a corner) takes it where it is; otherwise each crossed
// edge in turn leads onto what adjoins it, at the matching place along the edge.
struct EdgeExit {
  enum class Kind : std::uint8_t { None, Physical, Mirror } kind = Kind::None;
  Point point;             // on the physical display, or on the other target
  std::size_t mirror = 0;  // the other mirror, for Kind::Mirror
};
EdgeExit exit_across_edge(const AllowedMonitors& monitors, std::size_t mirror, Point beyond);

}  // namespace zavo::input
