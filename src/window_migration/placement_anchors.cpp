/*
 * Keeps saved window rectangles usable when displays move or vanish. A normal rectangle is stored
 * with an anchor: a display id and that display's corner in the rectangle's own coordinates.
 * Resolving finds the display by id and shifts the rectangle by the corner's movement, or centres
 * it on the primary display when the id is gone or the result is off every work area. Tool windows
 * use screen coordinates, other windows workspace coordinates, and each calculation must respect
 * that difference.
 */
#include "window_migration/placement_anchors.h"

#include <cstdint>
#include <limits>

#include "diagnostics/log.h"
#include "platform/window_manager.h"
#include "window_migration/debug_form.h"

namespace zavo::window_migration {
namespace {

// Subtracts modulo 2^32 in unsigned arithmetic, where overflow is defined, so an extreme
// coordinate wraps instead of failing.
std::int32_t wrapping_sub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The pointer leads into the caller's span and is valid only as long as that is.
const DisplayWorkArea* find_area(std::span<const DisplayWorkArea> areas, std::string_view id) {
  for (const DisplayWorkArea& area : areas) {
    if (area.display_id == id) return &area;
  }
  return nullptr;
}

}  // namespace

// A workspace coordinate is the screen coordinate less (work - monitor), so the monitor's corner
// becomes 2 * monitor - work. With the monitor's left at 1920 and a 60-pixel taskbar there, work
// starts at 1980 and the origin is 1860.
Point anchor_origin(const DisplayWorkArea& area, bool tool_window) {
  const Rect& m = area.monitor;
  const Rect& w = area.work;
  if (tool_window) return {m.left, m.top};
  return {wrapping_sub(2 * std::int64_t{m.left}, w.left),
          wrapping_sub(2 * std::int64_t{m.top}, w.top)};
}

// The amount to add to a workspace coordinate to get a screen coordinate: 60 in the case above, 0
// when the taskbar is at the right or bottom.
Point workspace_shift(const DisplayWorkArea& area) {
  return {wrapping_sub(area.work.left, area.monitor.left),
          wrapping_sub(area.work.top, area.monitor.top)};
}

bool overlaps_some_work_area(const Rect& rect, bool tool_window,
                             std::span<const DisplayWorkArea> areas) {
  for (const DisplayWorkArea& area : areas) {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    if (!tool_window) {
      // The shift differs by display, so the same workspace rectangle is tested at a separate
      // screen position for each area.
      const Point shift = workspace_shift(area);
      dx = shift.x;
      dy = shift.y;
    }
    const Rect& w = area.work;
    // The comparisons are strict, so a rectangle that merely touches an edge does not overlap. The
    // 64-bit offsets keep the sums from overflowing.
    if (rect.left + dx < w.right && w.left < rect.right + dx && rect.top + dy < w.bottom &&
        w.top < rect.bottom + dy) {
      return true;
    }
  }
  return false;
}

Result<DisplayWorkArea, std::string> work_area_for(platform::Platform& platform,
                                                   const display::DisplayInfo& display) {
  platform::WindowManager& windows = *platform.window_manager;
  const platform::MonitorHandle monitor =
      windows.monitor_from_rect(display.rect(), platform::k_monitor_defaulttonull);
  if (monitor == 0) return fail("window placement rectangle is not attached to a monitor");
  auto info = windows.monitor_info(monitor, platform::k_monitor_info_size);
  if (!info) return fail("could not read work area for " + display.id);
  // The id and the primary mark come from the caller's display, the two rectangles from the
  // monitor found under it.
  return DisplayWorkArea{display.id, info->monitor, info->work, display.primary};
}

Result<Rect, std::string> offset_window_rect(const Rect& rect, std::int32_t dx, std::int32_t dy) {
  Rect out;
  static constexpr const char* k_overflow[] = {"window rectangle left coordinate overflowed",
                                               "window rectangle top coordinate overflowed",
                                               "window rectangle right coordinate overflowed",
                                               "window rectangle bottom coordinate overflowed"};
  const std::int32_t in[] = {rect.left, rect.top, rect.right, rect.bottom};
  std::int32_t* place[] = {&out.left, &out.top, &out.right, &out.bottom};
  for (int i = 0; i < 4; ++i) {
    // Even indexes are left and right and take dx, odd ones are top and bottom and take dy. The
    // 64-bit sum lets 2147483647 + 1 be reported as an overflow.
    auto moved = checked_coordinate(std::int64_t{in[i]} + (i % 2 == 0 ? dx : dy));
    if (!moved) return fail(k_overflow[i]);
    *place[i] = *moved;
  }
  return out;
}

Result<AnchoredRect, std::string> resolve_anchored_rect(const Rect& saved_normal,
                                                        const NormalAnchor& anchor,
                                                        bool tool_window,
                                                        std::span<const DisplayWorkArea> areas) {
  const DisplayWorkArea* area = find_area(areas, anchor.display_id);
  if (area == nullptr) {
    return default_window_placement(saved_normal, tool_window, areas,
                                    "saved display is no longer active");
  }
  const Point origin = anchor_origin(*area, tool_window);
  // If the origin was 1860 when saved and is 2500 now, the rectangle moves right by 640.
  const auto dx = checked_coordinate(std::int64_t{origin.x} - anchor.origin.x);
  if (!dx) return fail("normal rectangle horizontal offset overflowed");
  const auto dy = checked_coordinate(std::int64_t{origin.y} - anchor.origin.y);
  if (!dy) return fail("normal rectangle vertical offset overflowed");
  auto rect = offset_window_rect(saved_normal, *dx, *dy);
  if (!rect) return fail(std::move(rect.error()));
  // The fallback gets the saved rectangle, not the shifted one, because it uses only the size.
  if (rect->empty() || !overlaps_some_work_area(*rect, tool_window, areas)) {
    return default_window_placement(saved_normal, tool_window, areas,
                                    "saved rectangle is outside all work areas");
  }
  // The new origin must travel with the moved rectangle; with the old one, the next resolve would
  // apply the same shift again.
  return AnchoredRect{*rect, {anchor.display_id, origin, false}};
}

Result<AnchoredRect, std::string> default_window_placement(const Rect& saved_normal,
                                                           bool tool_window,
                                                           std::span<const DisplayWorkArea> areas,
                                                           std::string_view reason) {
  const DisplayWorkArea* primary = nullptr;
  for (const DisplayWorkArea& area : areas) {
    if (area.primary) {
      primary = &area;
      break;
    }
  }
  if (primary == nullptr) return fail("no active primary display for default window placement");
  const Rect& w = primary->work;
  const std::int64_t ww = std::int64_t{w.right} - w.left;
  const std::int64_t wh = std::int64_t{w.bottom} - w.top;
  if (ww <= 0 || wh <= 0) return fail("primary display has no usable work area");
  // A saved size is capped at the work area. An empty or inverted one takes two thirds of it, at
  // least 1: a work width of 1920 gives 1280.
  auto extent = [](std::int64_t saved, std::int64_t work) {
    if (saved > 0) return std::min(saved, work);
    return std::max<std::int64_t>(work * 2 / 3, 1);
  };
  const std::int64_t width = extent(std::int64_t{saved_normal.right} - saved_normal.left, ww);
  const std::int64_t height = extent(std::int64_t{saved_normal.bottom} - saved_normal.top, wh);
  // In workspace coordinates the work area starts at the monitor's own corner. With monitor left
  // 1920, work width 1860 and window width 800, the left edge is 1920 + 530 = 2450.
  const Point base =
      tool_window ? Point{w.left, w.top} : Point{primary->monitor.left, primary->monitor.top};
  // Every value lies within the work area's own 32-bit extent.
  const auto left = static_cast<std::int32_t>(base.x + (ww - width) / 2);
  const auto top = static_cast<std::int32_t>(base.y + (wh - height) / 2);
  const Rect placed{left, top, static_cast<std::int32_t>(left + width),
                    static_cast<std::int32_t>(top + height)};
  diagnostics::log_event_fmt(diagnostics::Level::Warn, "windows", "placement-default", std::nullopt,
                             reason, "; saved=", debug_form(saved_normal),
                             "; primary=", primary->display_id, "; default=", debug_form(placed));
  return AnchoredRect{placed, {primary->display_id, anchor_origin(*primary, tool_window), true}};
}

Result<ResolvedPlacement, std::string> resolve_window_placement(
    const MigratedWindow& window, std::int32_t dx, std::int32_t dy,
    std::span<const DisplayWorkArea> areas) {
  if (!window.normal_anchor) return fail("saved normal rectangle has no display anchor");
  auto placed = resolve_anchored_rect(window.saved_placement.normal_position, *window.normal_anchor,
                                      window.tool_window, areas);
  if (!placed) return fail(std::move(placed.error()));
  // The outer rectangle follows the caller's offset, while the normal rectangle above followed its
  // own display; the two movements can differ.
  auto outer = offset_window_rect(window.saved_outer, dx, dy);
  if (!outer) return fail(std::move(outer.error()));
  ResolvedPlacement resolved{placed->anchor, *outer, placed->rect, std::nullopt};
  // A window placed by default takes its outer rectangle from that placement, converted to screen
  // coordinates. The test of default_monitor keeps this going on later re-aims, when the anchor's
  // display is found again and defaulted turns false. A maximized window keeps the shifted outer
  // rectangle and ends with no default_monitor.
  if (!window.was_maximized && (placed->anchor.defaulted || window.default_monitor)) {
    const DisplayWorkArea* area = find_area(areas, placed->anchor.display_id);
    if (area == nullptr) return fail("default window display is unavailable");
    const Point shift = window.tool_window ? Point{0, 0} : workspace_shift(*area);
    auto screen = offset_window_rect(placed->rect, shift.x, shift.y);
    if (!screen) return fail(std::move(screen.error()));
    resolved.outer = *screen;
    resolved.default_monitor = area->monitor;
  }
  return resolved;
}

Status<std::string> resolve_saved_placements(std::vector<MigratedWindow>& windows, std::int32_t dx,
                                             std::int32_t dy,
                                             std::span<const DisplayWorkArea> areas) {
  std::vector<ResolvedPlacement> resolved;
  resolved.reserve(windows.size());
  for (const MigratedWindow& window : windows) {
    auto placement = resolve_window_placement(window, dx, dy, areas);
    if (!placement) return fail(std::move(placement.error()));
    resolved.push_back(std::move(*placement));
  }
  // Nothing is written until every window has resolved. A failure halfway would otherwise leave
  // some records shifted, and a retry with the same offset would shift those twice.
  for (std::size_t i = 0; i < windows.size(); ++i) {
    windows[i].normal_anchor = resolved[i].anchor;
    windows[i].saved_outer = resolved[i].outer;
    windows[i].saved_placement.normal_position = resolved[i].normal;
    windows[i].default_monitor = resolved[i].default_monitor;
  }
  return {};
}

}  // namespace zavo::window_migration
