#pragma once
// Saved placements anchored to the display that held them, so that a changed topology moves
// them with their display, or sends them to the default place on the primary display.
//
// Coordinates: a placement's normal rectangle is in workspace coordinates (shifted by its work
// area's offset inside the monitor) unless the window is a tool window. A display's anchor
// origin is its monitor's corner written in those coordinates, so a rectangle's offset from
// its origin does not change when the display moves.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "display/display_info.h"
#include "platform/platform.h"
#include "window_migration/migrated_window.h"

namespace zavo::window_migration {

struct AnchoredRect {
  Rect rect;
  NormalAnchor anchor;
  friend bool operator==(const AnchoredRect&, const AnchoredRect&) = default;
};

// The re-aimed saved placement of one window.
struct ResolvedPlacement {
  NormalAnchor anchor;
  Rect outer;  // screen coordinates
  Rect normal;
  std::optional<Rect> default_monitor;
  friend bool operator==(const ResolvedPlacement&, const ResolvedPlacement&) = default;
};

// The display's monitor corner in the coordinates of a normal rectangle.
Point anchor_origin(const DisplayWorkArea& area, bool tool_window);
// The shift from a display's workspace coordinates to its screen coordinates.
Point workspace_shift(const DisplayWorkArea& area);
// Whether some work area shares more than an edge with the normal rectangle.
bool overlaps_some_work_area(const Rect& rect, bool tool_window,
                             std::span<const DisplayWorkArea> areas);

Result<DisplayWorkArea, std::string> work_area_for(platform::Platform& platform,
                                                   const display::DisplayInfo& display);

// The rectangle moved by (dx, dy), every coordinate checked against 32-bit overflow.
Result<Rect, std::string> offset_window_rect(const Rect& rect, std::int32_t dx, std::int32_t dy);

// The saved normal rectangle on the display its anchor names (ids compared byte for byte), or
// the default placement when that display is gone or the rectangle left every work area.
Result<AnchoredRect, std::string> resolve_anchored_rect(const Rect& saved_normal,
                                                        const NormalAnchor& anchor,
                                                        bool tool_window,
                                                        std::span<const DisplayWorkArea> areas);

// Centred on the primary display's work area, no larger than it; logs the reason at WARN.
Result<AnchoredRect, std::string> default_window_placement(const Rect& saved_normal,
                                                           bool tool_window,
                                                           std::span<const DisplayWorkArea> areas,
                                                           std::string_view reason);

// One window's saved placement after its target moved by (dx, dy).
Result<ResolvedPlacement, std::string> resolve_window_placement(
    const MigratedWindow& window, std::int32_t dx, std::int32_t dy,
    std::span<const DisplayWorkArea> areas);

// Every window's, written only when all of them resolve.
Status<std::string> resolve_saved_placements(std::vector<MigratedWindow>& windows, std::int32_t dx,
                                             std::int32_t dy,
                                             std::span<const DisplayWorkArea> areas);

}  // namespace zavo::window_migration
